#include "files/budget.h"

#include <atomic>

#include "binding/environment.h"

namespace xxh::files {
namespace {

std::atomic<std::uint64_t> used{0};

}  // namespace

bool try_reserve(std::uint64_t bytes) {
  std::uint64_t now = used.load(std::memory_order_relaxed);
  for (;;) {
    // Testing `bytes` against the cap first keeps the subtraction from wrapping. With 60 MiB in
    // use, 4 MiB more fits; one byte beyond that does not.
    if (now != 0 && (bytes > kBufferBudget || now > kBufferBudget - bytes)) return false;
    if (used.compare_exchange_weak(now, now + bytes, std::memory_order_acq_rel, std::memory_order_relaxed)) return true;
  }
}

void release(std::uint64_t bytes) { used.fetch_sub(bytes, std::memory_order_acq_rel); }

std::uint64_t in_use() { return used.load(std::memory_order_acquire); }

// Only the environment's own thread touches its record's count.
bool reserve_for(napi_env env, std::uint64_t bytes) {
  if (!try_reserve(bytes)) return false;
  // Without a record (Node-API refused one) the bytes are only counted
  // process-wide: a call that waits for them must not wait forever.
  EnvironmentRecord* record = environment_record(env);
  if (record == nullptr) return true;
  record->file_bytes += bytes;
  record->release_file_bytes = release;
  return true;
}

void release_for(napi_env env, std::uint64_t bytes) {
  EnvironmentRecord* record = environment_record(env);
  if (record != nullptr) {
    if (bytes > record->file_bytes) bytes = record->file_bytes;
    record->file_bytes -= bytes;
  }
  release(bytes);
}

}  // namespace xxh::files
