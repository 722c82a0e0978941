// The Xxh128 streaming class (XXH3 128-bit) of the extra entry point: static
// factories and methods, shaped as xxh3.Xxh3's.
#pragma once

#include <node_api.h>

namespace xxh::hashers {

napi_value xxh128_with_seed(napi_env env, napi_callback_info info);
napi_value xxh128_with_secret(napi_env env, napi_callback_info info);
napi_value xxh128_update(napi_env env, napi_callback_info info);
napi_value xxh128_digest(napi_env env, napi_callback_info info);
napi_value xxh128_reset(napi_env env, napi_callback_info info);

}  // namespace xxh::hashers
