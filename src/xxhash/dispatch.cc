#include "xxhash/hash.h"

namespace xxh::hash {
namespace {

struct Choice {
  const Xxh3Variant* variant;
  const char* name;
};

// libgcc's checks include the OS's support for the wider registers, so a
// CPU feature the kernel (or valgrind) hides is never used.
Choice choose() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return {&xxh3_variant_avx512, "avx512"};
  if (__builtin_cpu_supports("avx2")) return {&xxh3_variant_avx2, "avx2"};
  return {&xxh3_variant_sse2, "sse2"};
}

const Choice chosen = choose();

}  // namespace

const Xxh3Variant* const active = chosen.variant;
const char* const active_name = chosen.name;

}  // namespace xxh::hash
