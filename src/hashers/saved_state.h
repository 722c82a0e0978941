// A hasher's state as bytes that another process may read back: versioned,
// checksummed, canonical (whatever the stream cannot read again is zero), and
// free of pointers. Reading one checks every field against what a real
// stream can hold, so that a truncated, corrupt or crafted state is refused
// before any of it reaches xxHash. No Node-API here: the bytes in, the bytes
// or a state out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding/error.h"
#include "hashers/hasher_state.h"

namespace xxh::hashers {

// The largest saved state (XXH3's); the others are shorter.
constexpr std::size_t kMaxSavedSize = 360;

// What a saved state holds, checked: all a stream needs besides its secret.
struct SavedState {
  Algorithm algorithm;
  bool with_secret;
  // The seed, or for a state made with a secret, that secret's fingerprint.
  std::uint64_t key;
  XXH32_state_t s32;  // XXH32: the whole state
  XXH64_state_t s64;  // XXH64: the whole state
  // XXH3, 64 and 128 bits: the stream's position, accumulators and buffer.
  std::uint64_t total;
  std::uint32_t buffered;
  std::uint64_t acc[8];
  std::uint8_t buffer[XXH3_INTERNALBUFFER_SIZE];
};

// The fingerprint a state keeps of its secret (never the secret itself), to
// tell on restore whether the secret given is the one it was made with.
std::uint64_t secret_fingerprint(const std::uint8_t* secret);

// Writes the state's bytes to `out`; returns their count.
std::size_t encode_state(const HasherState& state, std::uint8_t out[kMaxSavedSize]);

// The fields of a saved state of `size` bytes, or why it is refused.
Result<SavedState> decode_state(const std::uint8_t* bytes, std::size_t size);

// Makes `into` (zeroed, as new_state leaves it) the stream `saved` was. For a
// state made with a secret, the secret must already be in into.s3.customSecret
// and match the fingerprint.
void apply_state(const SavedState& saved, HasherState& into);

}  // namespace xxh::hashers
