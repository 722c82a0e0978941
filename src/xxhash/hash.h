// The xxHash operations the module runs. XXH32, XXH64 and short XXH3 inputs
// are inlined from the header; long XXH3 inputs and the XXH3 streaming state
// go through the fastest code path this CPU supports, chosen once at load.
#pragma once

#include <cstddef>
#include <cstdint>

#define XXH_INLINE_ALL
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "xxhash/variant.h"

namespace xxh::hash {

// The code path for long XXH3 inputs, chosen at library load.
extern const Xxh3Variant* const active;
// Its name ("avx512", "avx2" or "sse2"; "neon" on AArch64), for diagnostics
// and benchmarks.
extern const char* const active_name;

struct Hash128 {
  std::uint64_t low;
  std::uint64_t high;
};

inline std::uint32_t xxh32(const void* data, std::size_t size, std::uint32_t seed) { return XXH32(data, size, seed); }

inline std::uint64_t xxh64(const void* data, std::size_t size, std::uint64_t seed) { return XXH64(data, size, seed); }

// Inputs up to XXH3_MIDSIZE_MAX never reach vector code, so they skip the
// indirect call.
inline std::uint64_t xxh3_64_seed(const void* data, std::size_t size, std::uint64_t seed) {
  if (size <= XXH3_MIDSIZE_MAX) return XXH3_64bits_withSeed(data, size, seed);
  return active->hash64_seed(data, size, seed);
}

// Precondition: secret_size >= XXH3_SECRET_SIZE_MIN.
inline std::uint64_t xxh3_64_secret(const void* data, std::size_t size, const void* secret, std::size_t secret_size) {
  if (size <= XXH3_MIDSIZE_MAX) return XXH3_64bits_withSecret(data, size, secret, secret_size);
  return active->hash64_secret(data, size, secret, secret_size);
}

inline Hash128 xxh3_128_seed(const void* data, std::size_t size, std::uint64_t seed) {
  XXH128_hash_t h =
      size <= XXH3_MIDSIZE_MAX ? XXH3_128bits_withSeed(data, size, seed) : active->hash128_seed(data, size, seed);
  return {h.low64, h.high64};
}

// Precondition: secret_size >= XXH3_SECRET_SIZE_MIN.
inline Hash128 xxh3_128_secret(const void* data, std::size_t size, const void* secret, std::size_t secret_size) {
  XXH128_hash_t h = size <= XXH3_MIDSIZE_MAX ? XXH3_128bits_withSecret(data, size, secret, secret_size)
                                             : active->hash128_secret(data, size, secret, secret_size);
  return {h.low64, h.high64};
}

}  // namespace xxh::hash
