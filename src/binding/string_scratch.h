// Where a string input's UTF-8 is encoded for one call: a short string in a
// stack buffer of the caller's (kStackSize bytes); a longer one in the
// environment's kept buffer, or in a buffer of the call's own beyond what an
// environment keeps (a StringScratch).
//
// A fresh multi-MiB block costs a page fault for every 4 KiB it touches
// (mimalloc maps blocks that large from the OS and returns them on free),
// which costs more than encoding and hashing those bytes together. So each
// environment keeps one buffer for its string copies, grown on demand up to
// kKeptRoom, and given back when the environment ends. Workers never share it.
// Nor do the two add-ons (the main one and extra's): each is its own binary,
// with its own record per environment (and, prebuilt, its own mimalloc), so
// an environment that hashes long strings through both keeps two.
#pragma once

#include <node_api.h>

#include <cstddef>

namespace xxh {

struct KeptBuffer;

// Node writes whole characters only (up to 4 bytes each) and then a NUL,
// so a buffer holds `room` bytes of UTF-8 and these few more: whatever
// encodes to at most `room` bytes was written whole.
constexpr std::size_t kUtf8Tail = 5;

// Any string of up to kStackUnits UTF-16 units (3 bytes each at most) fits
// the stack buffer, so short strings cost no allocation and no lookup.
constexpr std::size_t kStackUnits = 4096;
constexpr std::size_t kStackRoom = 3 * kStackUnits;
constexpr std::size_t kStackSize = kStackRoom + kUtf8Tail;

class StringScratch {
 public:
  StringScratch() = default;
  StringScratch(const StringScratch&) = delete;
  StringScratch& operator=(const StringScratch&) = delete;
  ~StringScratch() {
    if (held_ != nullptr || own_ != nullptr) release();
  }

  // The most UTF-8 an environment keeps room for between calls. Strings up
  // to this size cost no allocation once the buffer has grown; larger ones
  // get a buffer of their own, freed when the call returns.
  static constexpr std::size_t kKeptRoom = std::size_t{64} << 20;

  // A buffer with room for `room` bytes of UTF-8 (plus kUtf8Tail), valid
  // until the next call or destruction: the environment's kept buffer up to
  // kKeptRoom, else one of this call's own. Null when the memory cannot be
  // had: the caller reports that, since the size comes from its input.
  char* reserve(napi_env env, std::size_t room);

 private:
  char* reserve_kept(std::size_t size);
  void release();

  // The environment's buffer while this call holds it: taken out of the
  // environment's record, so that no other use could see it, and put back
  // by the destructor.
  KeptBuffer* kept_ = nullptr;
  char* held_ = nullptr;
  std::size_t held_size_ = 0;
  char* own_ = nullptr;
};

}  // namespace xxh
