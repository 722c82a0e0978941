#include "xxhash/dispatch.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace xxh::hash {
namespace {

#if defined(__x86_64__)
// Read from the CPU itself rather than through the compiler's runtime (which
// not every toolchain we build with has): the instruction set, and whether
// the OS saves the registers it uses (XCR0), so that a feature the kernel or
// an emulator hides is never used.
struct X86Features {
  bool avx2;
  bool avx512f;
};

X86Features read_x86_features() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_max(0, nullptr) < 7 || !__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return {false, false};
  const bool osxsave = (ecx & (1u << 27)) != 0;
  const bool avx = (ecx & (1u << 28)) != 0;
  if (!osxsave) return {false, false};
  unsigned xcr0 = 0, xcr0_high = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
  (void)xcr0_high;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  const bool ymm_saved = (xcr0 & 0x06) == 0x06;  // SSE and AVX state
  const bool zmm_saved = (xcr0 & 0xe6) == 0xe6;  // and opmask, upper ZMM, ZMM16-31
  return {avx && ymm_saved && (ebx & (1u << 5)) != 0, zmm_saved && (ebx & (1u << 16)) != 0};
}

bool runs_avx512() { return read_x86_features().avx512f; }

bool runs_avx2() { return read_x86_features().avx2; }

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
