// What a file batch writes for JavaScript and what the read budget's calls
// take, by the numbers lib/protocol.js holds too (a test holds the two to
// each other).
#pragma once

#include <cstddef>
#include <cstdint>

namespace xxh::files {

// One record per path, kWords 64-bit words, the first saying which kind:
//   kHashed: the hash, low and high words;
//   kFailed: errno (0 for none) and the step that failed;
//   kForJs:  nothing: JavaScript opens, reads and closes the file itself.
enum Kind : std::uint64_t { kHashed = 0, kFailed = 1, kForJs = 2 };
// Step 4 (a failed allocation) is no longer given; its number stays unused.
enum Step : std::uint64_t { kStepOpen = 0, kStepStat = 1, kStepRead = 2, kStepClose = 3, kStepChanged = 5 };
constexpr std::size_t kWords = 6;

// fileBuffers(op, bytes)'s operations.
enum BufferOp : std::uint32_t { kTake = 0, kGive = 1, kInUse = 2, kCap = 3 };

}  // namespace xxh::files
