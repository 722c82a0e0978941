/*
 * Keeps the budget as one atomic byte count, raised by compare-and-swap and lowered by
 * subtraction, so no thread ever takes a lock.
 */
#include "files/budget.h"

#include <atomic>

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

}  // namespace xxh::files
