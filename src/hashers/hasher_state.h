// The state behind xxhash-napi/extra's crypto-style hashers: any of the four
// algorithms, chosen when the hasher is made, in one native class, so that
// copying, saving and restoring are written once.
#pragma once

#include <cstdint>
#include <cstring>

#include "binding/convert.h"
#include "hashers/wrap.h"
#include "xxhash/algorithm.h"
#include "xxhash/hash.h"

namespace xxh::hashers {

constexpr std::size_t kHasherSecretSize = kSecretSize;
static_assert(sizeof(XXH3_state_t{}.customSecret) == kHasherSecretSize, "a secret fits in customSecret");

// The most bytes a digest has (XXH3 128-bit).
constexpr std::size_t kMaxDigestSize = 16;

struct HasherState {
  static constexpr ClassTag kTag = ClassTag::Hasher;
  static constexpr const char* kName = "Hasher";
  StateHeader header;
  Algorithm algorithm;
  union {
    XXH32_state_t s32;
    XXH64_state_t s64;
    // A secret given by the caller is kept in customSecret, as the Xxh3
    // class does, so the state points into itself: it is never moved, and
    // a copy points its own copy of the secret.
    XXH3_state_t s3;
  };

  bool has_own_secret() const { return is_xxh3(algorithm) && s3.extSecret == s3.customSecret; }

  // Starts a stream of `algorithm` with a seed (XXH32 keeps the low 32 bits).
  // The state must be zeroed, as new_state leaves it.
  void reset_with_seed(Algorithm which, std::uint64_t seed) {
    algorithm = which;
    if (which == Algorithm::Xxh32) {
      XXH32_reset(&s32, static_cast<std::uint32_t>(seed));
    } else if (which == Algorithm::Xxh64) {
      XXH64_reset(&s64, seed);
    } else {
      hash::active->reset_seed(&s3, seed);
    }
  }

  // Starts an XXH3 stream with the secret already copied into customSecret.
  void reset_with_own_secret(Algorithm which) {
    algorithm = which;
    XXH3_64bits_reset_withSecret(&s3, s3.customSecret, kHasherSecretSize);
  }

  void update(ByteView bytes) {
    if (algorithm == Algorithm::Xxh32) {
      XXH32_update(&s32, bytes.data, bytes.size);
    } else if (algorithm == Algorithm::Xxh64) {
      XXH64_update(&s64, bytes.data, bytes.size);
    } else {
      hash::active->update(&s3, bytes.data, bytes.size);
    }
  }

  // The digest's canonical (big-endian) bytes; returns their count.
  std::size_t digest_bytes(std::uint8_t out[kMaxDigestSize]) const {
    switch (algorithm) {
      case Algorithm::Xxh32: {
        XXH32_canonical_t c;
        XXH32_canonicalFromHash(&c, XXH32_digest(&s32));
        std::memcpy(out, c.digest, sizeof c.digest);
        return sizeof c.digest;
      }
      case Algorithm::Xxh64: {
        XXH64_canonical_t c;
        XXH64_canonicalFromHash(&c, XXH64_digest(&s64));
        std::memcpy(out, c.digest, sizeof c.digest);
        return sizeof c.digest;
      }
      case Algorithm::Xxh3: {
        XXH64_canonical_t c;
        XXH64_canonicalFromHash(&c, hash::active->digest(&s3));
        std::memcpy(out, c.digest, sizeof c.digest);
        return sizeof c.digest;
      }
      case Algorithm::Xxh128:
      default: {
        XXH128_canonical_t c;
        XXH128_canonicalFromHash(&c, hash::active->digest128(&s3));
        std::memcpy(out, c.digest, sizeof c.digest);
        return sizeof c.digest;
      }
    }
  }
};

}  // namespace xxh::hashers
