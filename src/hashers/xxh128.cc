/*
 * Binds the 128-bit form of the shared XXH3 streaming code to JavaScript. Digest128 supplies the
 * tag, the name and the last step, and each exported callback forwards to the Callbacks
 * instantiation, which finds the state behind `this`.
 */
#include "hashers/xxh128.h"

#include "hashers/xxh3_stream.h"

namespace xxh::hashers {
namespace {

struct Digest128 {
  static constexpr ClassTag kTag = ClassTag::Xxh128;
  static constexpr const char* kName = "Xxh128";
  static Result<napi_value> digest(napi_env env, const XXH3_state_t& state) {
    XXH128_hash_t h = hash::active->digest128(&state);
    // Low half first: low64 = 1 and high64 = 2 stand for 2 * 2^64 + 1.
    return make_bigint_u128(env, h.low64, h.high64);
  }
};

using Xxh128 = xxh3_stream::Callbacks<Digest128>;

}  // namespace

napi_value xxh128_with_seed(napi_env env, napi_callback_info info) { return Xxh128::with_seed(env, info); }
napi_value xxh128_with_secret(napi_env env, napi_callback_info info) { return Xxh128::with_secret(env, info); }
napi_value xxh128_update(napi_env env, napi_callback_info info) { return Xxh128::update(env, info); }
napi_value xxh128_digest(napi_env env, napi_callback_info info) { return Xxh128::digest(env, info); }
napi_value xxh128_reset(napi_env env, napi_callback_info info) { return Xxh128::reset(env, info); }

}  // namespace xxh::hashers
