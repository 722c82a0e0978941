// The module's XXH3 code path: the fastest one the CPU and OS run, decided by
// them alone.
#include "xxhash/dispatch.h"

namespace xxh::hash {

const Xxh3Path& select_xxh3_path() { return best_xxh3_path(); }

}  // namespace xxh::hash
