/*
 * Turns a JavaScript call into an XXH32, XXH64 or XXH3 hash of the whole input, returned as a
 * number or BigInt. Each exported callback only picks a one_shot instantiation: the input order,
 * the reader of the second argument and the hash call. The type of the hash then selects the
 * make_result overload.
 */
#include "oneshot/oneshot.h"

#include "binding/convert.h"
#include "oneshot/hash_calls.h"
#include "xxhash/hash.h"

namespace xxh::oneshot {
namespace {

XXH_HOT_INLINE Result<napi_value> make_result(napi_env env, std::uint32_t hash) { return make_uint32(env, hash); }
XXH_HOT_INLINE Result<napi_value> make_result(napi_env env, std::uint64_t hash) { return make_bigint_u64(env, hash); }
// Low half first, the reverse of the canonical byte order in encoded.cc; a swap would still
// compile but give a wrong BigInt.
XXH_HOT_INLINE Result<napi_value> make_result(napi_env env, hash::Hash128 hash) {
  return make_bigint_u128(env, hash.low, hash.high);
}

// Every function reads two slots: the input first, then its seed or secret,
// so that a bad input is reported before a bad second argument.
template <InputOrder Order, auto ReadSecond, auto Hash>
XXH_HOT_INLINE Result<napi_value> one_shot(napi_env env, napi_callback_info info) {
  CallbackArgs<2> args;
  if (Result<Unit> read = read_callback_args(env, info, args, Receiver::Unused); !read) return read.take_error();
  return with_hash_input<Order>(env, args.argv[0], [env, &args](ByteView input) XXH_HOT_LAMBDA -> Result<napi_value> {
    // A left-out argument arrives as nullptr, and ReadSecond settles what that means; its error
    // returns before any hashing.
    auto second = ReadSecond(env, args.optional(1));
    if (!second) return second.take_error();
    return make_result(env, Hash(input, second.value()));
  });
}

}  // namespace

napi_value xxh32(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::ByteArrayFirst, read_seed32, hash32>>(env, info);
}
napi_value xxh64(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::ByteArrayFirst, read_seed64, hash64>>(env, info);
}
napi_value xxh3_64(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::ByteArrayFirst, read_seed64, hash3_64>>(env, info);
}
// read_secret refuses a 135-byte secret before the hash runs; 136 bytes is the shortest accepted.
napi_value xxh3_64_with_secret(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::StringFirst, read_secret, hash3_64_secret>>(env, info);
}
napi_value xxh3_128(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::StringFirst, read_seed64, hash3_128>>(env, info);
}
napi_value xxh3_128_with_secret(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::StringFirst, read_secret, hash3_128_secret>>(env, info);
}

}  // namespace xxh::oneshot
