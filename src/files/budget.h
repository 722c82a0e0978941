// The one process-wide budget for file read buffers: every buffer a file is
// read into, native or JavaScript, in any thread of the process, is counted
// here while it is in use, so that the memory held for reading stays within
// a cap whatever the number of calls at once.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>

namespace xxh::files {

// 64 MiB: enough for a dozen large files read ahead at full speed, or
// thousands of small ones at once.
inline constexpr std::uint64_t kBufferBudget = 64ull * 1024 * 1024;

// Takes `bytes` from the budget if they fit, or if nothing at all is in use
// (so that a single read larger than the cap still runs, alone). Never waits.
bool try_reserve(std::uint64_t bytes);
void release(std::uint64_t bytes);
std::uint64_t in_use();

// The same for bytes that `env`'s JavaScript holds across calls: they are
// also counted in the environment's record, and whatever it still holds when
// it ends is given back then. Releases no more than `env` holds.
bool reserve_for(napi_env env, std::uint64_t bytes);
void release_for(napi_env env, std::uint64_t bytes);

}  // namespace xxh::files
