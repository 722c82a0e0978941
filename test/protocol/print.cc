// Prints, as JSON, the numbers the add-ons' C++ shares with the JavaScript
// layer, for test/protocol.test.js to hold against lib/protocol.js.
#include <cstdio>

#include "files/protocol.h"
#include "xxhash/algorithm.h"

// Takes no input and writes one JSON object on a single line, with values taken from the included
// headers at compile time, so a changed constant shows only after a rebuild.
int main() {
  using namespace xxh;
  using namespace xxh::files;
  // Arguments pair with the JSON keys by position alone, so a new or moved key needs its argument
  // at the same place. Algorithm is a scoped enum that does not convert to int by itself, hence
  // the casts for %d: Xxh128 prints as 4, while kSecretSize is a size_t and prints through %zu as
  // 192.
  std::printf(
      "{\"ALGORITHM_NUMBERS\":{\"xxh32\":%d,\"xxh64\":%d,\"xxh3\":%d,\"xxh128\":%d},\"SECRET_SIZE\":%zu,"
      "\"RECORD\":{\"words\":%zu,\"hashed\":%d,\"failed\":%d,\"forJs\":%d},"
      "\"STEPS\":{\"open\":%d,\"fstat\":%d,\"read\":%d,\"close\":%d,\"changed\":%d},"
      "\"BUFFER_OPS\":{\"take\":%d,\"give\":%d,\"inUse\":%d,\"cap\":%d}}\n",
      static_cast<int>(Algorithm::Xxh32), static_cast<int>(Algorithm::Xxh64), static_cast<int>(Algorithm::Xxh3),
      static_cast<int>(Algorithm::Xxh128), kSecretSize, kWords, static_cast<int>(kHashed), static_cast<int>(kFailed),
      static_cast<int>(kForJs), static_cast<int>(kStepOpen), static_cast<int>(kStepStat), static_cast<int>(kStepRead),
      static_cast<int>(kStepClose), static_cast<int>(kStepChanged), static_cast<int>(kTake), static_cast<int>(kGive),
      static_cast<int>(kInUse), static_cast<int>(kCap));
  return 0;
}
