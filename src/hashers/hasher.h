// The native class behind xxhash-napi/extra's createHash: one class for the
// four algorithms, whose digest is the canonical bytes and whose state can be
// copied, saved and restored. JavaScript wraps it in a stream.
#pragma once

#include <node_api.h>

namespace xxh::hashers {

// Static: withSeed(algorithm, seed?), withSecret(algorithm, secret),
// restore(bytes, secret?), copy(hasher).
napi_value hasher_with_seed(napi_env env, napi_callback_info info);
napi_value hasher_with_secret(napi_env env, napi_callback_info info);
napi_value hasher_restore(napi_env env, napi_callback_info info);
napi_value hasher_copy(napi_env env, napi_callback_info info);
// Methods: update(input), digest() (a Buffer), save() (a Buffer).
napi_value hasher_update(napi_env env, napi_callback_info info);
napi_value hasher_digest(napi_env env, napi_callback_info info);
napi_value hasher_save(napi_env env, napi_callback_info info);

}  // namespace xxh::hashers
