// Hashing a batch of files on libuv's thread pool: each small regular file
// is measured, opened, read whole into a buffer sized to it, hashed and
// closed, all on one pool thread, so that it costs one hand-off between
// threads instead of one per system call. A file that is large, of unknown
// size or not a regular file is left, unopened, for JavaScript to read.
#pragma once

#include <node_api.h>

namespace xxh::files {

// hashFileBatch(paths, count, algorithm, seed, secret, limit, out): a promise
// of undefined, settled once every record of `out` is written. `paths` holds
// `count` NUL-terminated paths (copied); `out` six 64-bit words per path
// (see batch.cc), held and written until the promise settles.
napi_value hash_file_batch(napi_env env, napi_callback_info info);

// fileBuffers(op, bytes): the process-wide read-buffer budget. op 0 takes
// `bytes` (1 when taken, 0 when they do not fit), 1 gives them back, 2 says
// how much is in use, 3 the cap.
napi_value file_buffers(napi_env env, napi_callback_info info);

}  // namespace xxh::files
