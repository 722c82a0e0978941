// One-shot hashes in an output form other than a number or BigInt: the
// canonical hex (the default), base64, base64url or a Buffer of the
// canonical bytes, made here so that a hex digest costs no more than a
// BigInt result.
#pragma once

#include <node_api.h>

namespace xxh::oneshot {

// Each takes (input, seed or secret, form?), with form 0 hex (also when left
// out), 1 base64, 2 base64url, 3 Buffer.
napi_value xxh32_encoded(napi_env env, napi_callback_info info);
napi_value xxh64_encoded(napi_env env, napi_callback_info info);
napi_value xxh3_64_encoded(napi_env env, napi_callback_info info);
napi_value xxh3_64_with_secret_encoded(napi_env env, napi_callback_info info);
napi_value xxh3_128_encoded(napi_env env, napi_callback_info info);
napi_value xxh3_128_with_secret_encoded(napi_env env, napi_callback_info info);

}  // namespace xxh::oneshot
