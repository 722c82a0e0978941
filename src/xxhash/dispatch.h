// The XXH3 code paths built into the module, which of them this machine can
// run, and the one chosen at load.
#pragma once

// Through hash.h, which sets up xxhash.h the way the module uses it.
#include "xxhash/hash.h"

namespace xxh::hash {

struct Xxh3Path {
  const char* name;  // "avx512", "avx2" or "sse2"; "neon" on AArch64
  const Xxh3Variant* variant;
  // Whether the CPU has the instructions and the OS saves their registers.
  bool (*runs)();
};

// From the fastest to the plainest; the last runs on every CPU of the
// architecture. AArch64 has one: NEON, which every AArch64 CPU has.
#if defined(__x86_64__)
inline constexpr int kXxh3PathCount = 3;
#else
inline constexpr int kXxh3PathCount = 1;
#endif
extern const Xxh3Path xxh3_paths[kXxh3PathCount];

// The fastest path this machine runs.
const Xxh3Path& best_xxh3_path();

// Called once at load to set `active`. The module's own (select.cc) is
// best_xxh3_path() and nothing else; a test build links another in its place.
const Xxh3Path& select_xxh3_path();

}  // namespace xxh::hash
