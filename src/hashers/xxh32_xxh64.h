// The Xxh32 and Xxh64 streaming classes: constructor and methods.
#pragma once

#include <node_api.h>

namespace xxh::hashers {

// The constructor has to run first: the other three look up the state it wrapped into `this`, and
// return an error for an object with none or with another class's tag.
napi_value xxh32_constructor(napi_env env, napi_callback_info info);
napi_value xxh32_update(napi_env env, napi_callback_info info);
napi_value xxh32_digest(napi_env env, napi_callback_info info);
napi_value xxh32_reset(napi_env env, napi_callback_info info);

napi_value xxh64_constructor(napi_env env, napi_callback_info info);
napi_value xxh64_update(napi_env env, napi_callback_info info);
napi_value xxh64_digest(napi_env env, napi_callback_info info);
napi_value xxh64_reset(napi_env env, napi_callback_info info);

}  // namespace xxh::hashers
