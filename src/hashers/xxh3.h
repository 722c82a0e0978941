// The xxh3.Xxh3 streaming class (64-bit XXH3): static factories and methods.
#pragma once

#include <node_api.h>

namespace xxh::hashers {

napi_value xxh3_with_seed(napi_env env, napi_callback_info info);
napi_value xxh3_with_secret(napi_env env, napi_callback_info info);
napi_value xxh3_update(napi_env env, napi_callback_info info);
napi_value xxh3_digest(napi_env env, napi_callback_info info);
napi_value xxh3_reset(napi_env env, napi_callback_info info);

}  // namespace xxh::hashers
