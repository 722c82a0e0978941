/* One XXH3 code path. This file is compiled once per instruction set (see
 * the build), each time with XXH_VECTOR and the matching -m flags, and its
 * functions get the XXH3_VARIANT suffix. Only dispatch.cc calls them, and only
 * after it has checked that the CPU and OS support that instruction set (on
 * AArch64 the one path is NEON, which every AArch64 CPU has). */
#define XXH_INLINE_ALL
#define XXH_STATIC_LINKING_ONLY
#include "xxhash/variant.h"

#include <xxhash.h>

#define XXH3_CAT2(a, b) a##_##b
#define XXH3_CAT(a, b) XXH3_CAT2(a, b)
#define XXH3_NAME(name) XXH3_CAT(name, XXH3_VARIANT)

XXH64_hash_t XXH3_NAME(xxh3_64_seed)(const void* data, size_t size, XXH64_hash_t seed) {
  return XXH3_64bits_withSeed(data, size, seed);
}

XXH64_hash_t XXH3_NAME(xxh3_64_secret)(const void* data, size_t size, const void* secret, size_t secret_size) {
  return XXH3_64bits_withSecret(data, size, secret, secret_size);
}

XXH128_hash_t XXH3_NAME(xxh3_128_seed)(const void* data, size_t size, XXH64_hash_t seed) {
  return XXH3_128bits_withSeed(data, size, seed);
}

XXH128_hash_t XXH3_NAME(xxh3_128_secret)(const void* data, size_t size, const void* secret, size_t secret_size) {
  return XXH3_128bits_withSecret(data, size, secret, secret_size);
}

void XXH3_NAME(xxh3_reset_seed)(XXH3_state_t* state, XXH64_hash_t seed) { XXH3_64bits_reset_withSeed(state, seed); }

void XXH3_NAME(xxh3_update)(XXH3_state_t* state, const void* data, size_t size) {
  XXH3_64bits_update(state, data, size);
}

XXH64_hash_t XXH3_NAME(xxh3_digest)(const XXH3_state_t* state) { return XXH3_64bits_digest(state); }

XXH128_hash_t XXH3_NAME(xxh3_digest128)(const XXH3_state_t* state) { return XXH3_128bits_digest(state); }

const Xxh3Variant XXH3_NAME(xxh3_variant) = {
    XXH3_NAME(xxh3_64_seed),    XXH3_NAME(xxh3_64_secret), XXH3_NAME(xxh3_128_seed), XXH3_NAME(xxh3_128_secret),
    XXH3_NAME(xxh3_reset_seed), XXH3_NAME(xxh3_update),    XXH3_NAME(xxh3_digest),   XXH3_NAME(xxh3_digest128),
};
