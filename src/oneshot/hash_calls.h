// What the one-shot functions of both add-ons (oneshot.cc's numbers and
// BigInts, encoded.cc's text and Buffers) share: the secret they read, and
// each hash as they call it, with the input's bytes and the seed or secret.
#pragma once

#include <cstdint>

#include "binding/convert.h"
#include "xxhash/hash.h"

namespace xxh::oneshot {

// A custom secret shorter than the algorithm's minimum would be read past
// its end, so it is refused.
XXH_HOT_INLINE Result<ByteView> read_secret(napi_env env, napi_value value) {
  Result<ByteView> secret = read_uint8_array(env, value);
  if (!secret) return secret;
  if (secret.value().size < XXH3_SECRET_SIZE_MIN) {
    return make_error(Status::InvalidArg, "Secret must be at least 136 bytes, got ", decimal(secret.value().size));
  }
  return secret;
}

XXH_HOT_INLINE std::uint32_t hash32(ByteView in, std::uint32_t seed) { return hash::xxh32(in.data, in.size, seed); }
XXH_HOT_INLINE std::uint64_t hash64(ByteView in, std::uint64_t seed) { return hash::xxh64(in.data, in.size, seed); }
XXH_HOT_INLINE std::uint64_t hash3_64(ByteView in, std::uint64_t seed) {
  return hash::xxh3_64_seed(in.data, in.size, seed);
}
XXH_HOT_INLINE std::uint64_t hash3_64_secret(ByteView in, ByteView secret) {
  return hash::xxh3_64_secret(in.data, in.size, secret.data, secret.size);
}
XXH_HOT_INLINE hash::Hash128 hash3_128(ByteView in, std::uint64_t seed) {
  return hash::xxh3_128_seed(in.data, in.size, seed);
}
XXH_HOT_INLINE hash::Hash128 hash3_128_secret(ByteView in, ByteView secret) {
  return hash::xxh3_128_secret(in.data, in.size, secret.data, secret.size);
}

}  // namespace xxh::oneshot
