// The one-shot hash functions: the whole input in, the hash out.
#pragma once

#include <node_api.h>

namespace xxh::oneshot {

napi_value xxh32(napi_env env, napi_callback_info info);
napi_value xxh64(napi_env env, napi_callback_info info);
napi_value xxh3_64(napi_env env, napi_callback_info info);
napi_value xxh3_64_with_secret(napi_env env, napi_callback_info info);
napi_value xxh3_128(napi_env env, napi_callback_info info);
napi_value xxh3_128_with_secret(napi_env env, napi_callback_info info);

}  // namespace xxh::oneshot
