#include "xxhash/dispatch.h"

namespace xxh::hash {
namespace {

#if defined(__x86_64__)
// libgcc's checks include the OS's support for the wider registers, so a
// CPU feature the kernel (or valgrind) hides is never used. Each check sets
// up libgcc's CPU model first: it runs at load, perhaps before libgcc's own
// constructor has.
bool runs_avx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

bool runs_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool runs_sse2() { return true; }  // part of x86-64 itself
#elif defined(__aarch64__)
bool runs_neon() { return true; }  // part of every AArch64 CPU
#else
bool runs_generic() { return true; }
#endif

}  // namespace

#if defined(__x86_64__)
const Xxh3Path xxh3_paths[kXxh3PathCount] = {
    {"avx512", &xxh3_variant_avx512, runs_avx512},
    {"avx2", &xxh3_variant_avx2, runs_avx2},
    {"sse2", &xxh3_variant_sse2, runs_sse2},
};
#elif defined(__aarch64__)
const Xxh3Path xxh3_paths[kXxh3PathCount] = {{"neon", &xxh3_variant_neon, runs_neon}};
#else
const Xxh3Path xxh3_paths[kXxh3PathCount] = {{"generic", &xxh3_variant_generic, runs_generic}};
#endif

const Xxh3Path& best_xxh3_path() {
  for (const Xxh3Path& path : xxh3_paths) {
    if (path.runs()) return path;
  }
  return xxh3_paths[kXxh3PathCount - 1];
}

namespace {
const Xxh3Path& chosen = select_xxh3_path();
}  // namespace

const Xxh3Variant* const active = chosen.variant;
const char* const active_name = chosen.name;

}  // namespace xxh::hash
