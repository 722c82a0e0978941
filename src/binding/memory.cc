#include "binding/memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#ifndef XXH_ADDON_SYSTEM_ALLOCATOR
#include <mimalloc.h>
#endif

namespace xxh {
namespace {

[[noreturn]] void out_of_memory(std::size_t size) {
  std::fprintf(stderr, "memory allocation of %zu bytes failed\n", size);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

// The sanitizer build defines XXH_ADDON_SYSTEM_ALLOCATOR: AddressSanitizer
// cannot see overflows inside mimalloc's pages, so there the C library's
// allocator (which ASan intercepts) stands in.
void* mem_try_alloc(std::size_t size) {
#ifdef XXH_ADDON_SYSTEM_ALLOCATOR
  return std::malloc(size == 0 ? 1 : size);
#else
  return mi_malloc(size);
#endif
}

void* mem_alloc(std::size_t size) {
  void* p = mem_try_alloc(size);
  if (p == nullptr) out_of_memory(size);
  return p;
}

void* mem_alloc_aligned(std::size_t size, std::size_t alignment) {
#ifdef XXH_ADDON_SYSTEM_ALLOCATOR
  std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
#else
  void* p = mi_malloc_aligned(size, alignment);
#endif
  if (p == nullptr) out_of_memory(size);
  return p;
}

void mem_free(void* ptr) {
#ifdef XXH_ADDON_SYSTEM_ALLOCATOR
  std::free(ptr);
#else
  mi_free(ptr);
#endif
}

void mem_collect() {
#ifndef XXH_ADDON_SYSTEM_ALLOCATOR
  mi_collect(true);
#endif
}

// mimalloc gives a page back to the system only some milliseconds after its
// last block is freed, and only if a later allocation or free in the same
// 32 MiB segment looks again once that time is up (mi_collect does not); each
// free meanwhile pushes the time on. So the pages a burst of hashers freed
// stayed resident for good once the program went quiet (about 10 MiB after
// 200,000 Xxh3 hashers). Given back as each page empties, they go back with
// the burst, at the price of faulting a page in again when it is reused. A
// default only: MIMALLOC_DECOMMIT_DELAY (MIMALLOC_PURGE_DELAY from mimalloc
// 2.1; the old MIMALLOC_RESET_DELAY) set by the user wins. Under the shared
// libmimalloc the option is that library's, for all that use it.
void mem_configure() {
#ifndef XXH_ADDON_SYSTEM_ALLOCATOR
  // Once per add-on, whichever thread loads it first. A constant-initialised
  // atomic, not a function-local static: that one's guard would need the C++
  // ABI library, which the prebuilt add-ons do without.
  static std::atomic<bool> configured{false};
  if (configured.exchange(true)) return;
#if MI_MALLOC_VERSION >= 210
  mi_option_set_default(mi_option_purge_delay, 0);
#else
  mi_option_set_default(mi_option_decommit_delay, 0);
#endif
#endif
}

}  // namespace xxh
