#include "binding/memory.h"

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

}  // namespace xxh
