// The four algorithms by number, as JavaScript passes them (the crypto-style
// Hasher, the file batches) and as a saved state records them; lib/protocol.js
// holds the same numbers, and a test holds the two to each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xxh {

enum class Algorithm : std::uint8_t { Xxh32 = 1, Xxh64 = 2, Xxh3 = 3, Xxh128 = 4 };

constexpr bool is_algorithm(std::uint32_t number) { return number >= 1 && number <= 4; }
constexpr bool is_xxh3(Algorithm algorithm) { return algorithm == Algorithm::Xxh3 || algorithm == Algorithm::Xxh128; }

// The XXH3 secret a streaming hasher or a file batch keeps: exactly the size
// of XXH3_state_t's customSecret.
constexpr std::size_t kSecretSize = 192;

}  // namespace xxh
