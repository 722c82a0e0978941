/*
 * Binds the 64-bit form of the shared XXH3 streaming code to JavaScript: Digest64 adds only
 * identity and the final read-out, while seeding, secrets and updates come from the Callbacks
 * instantiation.
 */
#include "hashers/xxh3.h"

#include "hashers/xxh3_stream.h"

namespace xxh::hashers {
namespace {

struct Digest64 {
  static constexpr ClassTag kTag = ClassTag::Xxh3;
  static constexpr const char* kName = "Xxh3";
  static Result<napi_value> digest(napi_env env, const XXH3_state_t& state) {
    // The state is read as const, so a stream can be digested midway and then updated further.
    return make_bigint_u64(env, hash::active->digest(&state));
  }
};

using Xxh3 = xxh3_stream::Callbacks<Digest64>;

}  // namespace

napi_value xxh3_with_seed(napi_env env, napi_callback_info info) { return Xxh3::with_seed(env, info); }
napi_value xxh3_with_secret(napi_env env, napi_callback_info info) { return Xxh3::with_secret(env, info); }
napi_value xxh3_update(napi_env env, napi_callback_info info) { return Xxh3::update(env, info); }
napi_value xxh3_digest(napi_env env, napi_callback_info info) { return Xxh3::digest(env, info); }
napi_value xxh3_reset(napi_env env, napi_callback_info info) { return Xxh3::reset(env, info); }

}  // namespace xxh::hashers
