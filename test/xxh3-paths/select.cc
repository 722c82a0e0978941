// Test only: the XXH3 code path of the twin xxhash_paths.node, named by the
// environment, so that every path this machine runs can be checked, not just
// the fastest. The shipped module links src/xxhash/select.cc in its place and
// never reads the environment.
//
//   XXH_TEST_XXH3_PATH=avx512|avx2|sse2   that path
//   XXH_TEST_XXH3_PATH=auto               the module's own choice
//
// When the variable is set, the twin writes at load on standard error the
// path it took and every path the machine runs, in the module's order:
//
//   xxh3 path: avx2 (runs: avx512 avx2 sse2)
//
// A path the machine cannot run, or an unknown name, ends the process at
// load: hashing on would fault, or test another path than the one asked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "binding/error.h"
#include "xxhash/dispatch.h"

namespace xxh::hash {
namespace {

const Xxh3Path& named_path(const char* name) {
  if (std::strcmp(name, "auto") == 0) return best_xxh3_path();
  for (const Xxh3Path& path : xxh3_paths) {
    if (std::strcmp(name, path.name) != 0) continue;
    if (!path.runs()) fatal("XXH_TEST_XXH3_PATH=%s: this machine cannot run that path", name);
    return path;
  }
  fatal("XXH_TEST_XXH3_PATH=%s: not a path (avx512, avx2, sse2 or auto)", name);
}

}  // namespace

const Xxh3Path& select_xxh3_path() {
  const char* name = std::getenv("XXH_TEST_XXH3_PATH");
  if (name == nullptr) return best_xxh3_path();
  const Xxh3Path& path = named_path(name);
  std::fprintf(stderr, "xxh3 path: %s (runs:", path.name);
  for (const Xxh3Path& candidate : xxh3_paths) {
    if (candidate.runs()) std::fprintf(stderr, " %s", candidate.name);
  }
  std::fputs(")\n", stderr);
  return path;
}

}  // namespace xxh::hash
