#include "binding/string_scratch.h"

#include <algorithm>

#include "binding/environment.h"
#include "binding/memory.h"

namespace xxh {
namespace {

// The smallest buffer worth keeping: a string just past the stack buffer
// should not be followed by one regrowth after another.
constexpr std::size_t kKeptMinimum = std::size_t{64} << 10;
constexpr std::size_t kKeptMaximum = StringScratch::kKeptRoom + kUtf8Tail;

// The environment's buffer, freed with the environment's record (a worker's
// when the worker ends). Null when there is no record: the call then uses a
// buffer of its own.
KeptBuffer* kept_of(napi_env env) {
  EnvironmentRecord* record = environment_record(env);
  return record == nullptr ? nullptr : &record->kept;
}

}  // namespace

char* StringScratch::reserve(napi_env env, std::size_t room) {
  std::size_t size = room + kUtf8Tail;
  if (room <= kKeptRoom) {
    if (held_ != nullptr && held_size_ >= size) return held_;
    if (kept_ == nullptr) kept_ = kept_of(env);
    if (kept_ != nullptr) return reserve_kept(size);
  }
  mem_free(own_);
  own_ = static_cast<char*>(mem_try_alloc(size));
  return own_;
}

char* StringScratch::reserve_kept(std::size_t size) {
  if (held_ == nullptr) {
    held_ = kept_->data;
    held_size_ = kept_->size;
    kept_->data = nullptr;
    kept_->size = 0;
    if (held_size_ >= size) return held_;
  }
  // Growing at least twofold keeps a string that grows call by call from
  // paying for a fresh buffer every time. The old contents are not needed.
  std::size_t grown = std::min(std::max({size, 2 * held_size_, kKeptMinimum}), kKeptMaximum);
  mem_free(held_);
  held_ = static_cast<char*>(mem_try_alloc(grown));
  if (held_ == nullptr && grown > size) held_ = static_cast<char*>(mem_try_alloc(grown = size));
  held_size_ = held_ == nullptr ? 0 : grown;
  return held_;
}

void StringScratch::release() {
  mem_free(own_);
  if (held_ == nullptr) return;
  // Back into the record; had it been given another buffer meanwhile, the
  // larger of the two stays.
  if (kept_->data != nullptr && kept_->size >= held_size_) {
    mem_free(held_);
    return;
  }
  mem_free(kept_->data);
  kept_->data = held_;
  kept_->size = held_size_;
}

}  // namespace xxh
