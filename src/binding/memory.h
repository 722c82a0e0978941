// The module's one allocation layer. Every heap byte the add-on owns comes
// from here, so that Node's own allocator is never touched and a sanitizer
// build can swap the backing allocator in one place.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace xxh {

// Never returns null: exhausted memory ends the process with a diagnostic.
void* mem_alloc(std::size_t size);
// Null when the memory cannot be had: for buffers whose size the caller's
// input decides, so that the caller can be told instead.
void* mem_try_alloc(std::size_t size);
// `alignment` must be a power of two. Never returns null.
void* mem_alloc_aligned(std::size_t size, std::size_t alignment);
// Accepts null.
void mem_free(void* ptr);
// Gives the calling thread's free memory back to the system, as far as the
// allocator can: for after a burst of frees, never on a per-call path.
void mem_collect();
// Sets the allocator up for the add-on, once however often it is called:
// called as the add-on's entry first runs.
void mem_configure();

template <class T>
struct MemAllocator {
  using value_type = T;
  MemAllocator() noexcept = default;
  template <class U>
  MemAllocator(const MemAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(mem_alloc(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { mem_free(p); }
  template <class U>
  bool operator==(const MemAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const MemAllocator<U>&) const noexcept {
    return false;
  }
};

using String = std::basic_string<char, std::char_traits<char>, MemAllocator<char>>;
template <class T>
using Vector = std::vector<T, MemAllocator<T>>;
template <class K, class V>
using Map = std::map<K, V, std::less<K>, MemAllocator<std::pair<const K, V>>>;
template <class K>
using Set = std::set<K, std::less<K>, MemAllocator<K>>;

}  // namespace xxh
