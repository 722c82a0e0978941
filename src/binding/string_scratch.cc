#include "binding/string_scratch.h"

#include <algorithm>
#include <new>

#include "binding/memory.h"

namespace xxh {
namespace detail {

// An environment's instance data: its kept buffer, freed with the
// environment (a worker's when the worker ends).
struct KeptBuffer {
  char* data = nullptr;
  std::size_t size = 0;
};

}  // namespace detail

namespace {

using detail::KeptBuffer;

// The smallest buffer worth keeping: a string just past the stack buffer
// should not be followed by one regrowth after another.
constexpr std::size_t kKeptMinimum = std::size_t{64} << 10;
constexpr std::size_t kKeptMaximum = StringScratch::kKeptRoom + kUtf8Tail;

void finalize_kept(napi_env, void* data, void*) {
  auto* kept = static_cast<KeptBuffer*>(data);
  mem_free(kept->data);
  kept->~KeptBuffer();
  mem_free(kept);
}

// The environment's record, made on its first long string. Null when
// Node-API refuses either step: the call then uses a buffer of its own.
KeptBuffer* kept_of(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  if (data != nullptr) return static_cast<KeptBuffer*>(data);
  auto* kept = new (mem_alloc(sizeof(KeptBuffer))) KeptBuffer();
  if (napi_set_instance_data(env, kept, finalize_kept, nullptr) != napi_ok) {
    kept->~KeptBuffer();
    mem_free(kept);
    return nullptr;
  }
  return kept;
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
