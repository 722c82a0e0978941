#include "hashers/xxh3.h"

#include <cstring>

#include "binding/convert.h"
#include "hashers/methods.h"
#include "hashers/wrap.h"
#include "xxhash/hash.h"

namespace xxh::hashers {
namespace {

constexpr std::size_t kSecretSize = 192;
static_assert(sizeof(XXH3_state_t{}.customSecret) == kSecretSize, "a withSecret copy fits in customSecret");

struct Xxh3State {
  static constexpr ClassTag kTag = ClassTag::Xxh3;
  static constexpr const char* kName = "Xxh3";
  StateHeader header;
  XXH3_state_t state;  // 64-byte aligned, hence the aligned allocation

  // A withSecret state keeps its own copy of the secret in customSecret,
  // which XXH3 only uses for a secret derived from a seed, and which a reset
  // leaves alone. The state then points into itself, so it is reset in
  // place and never moved.
  unsigned char* own_secret() { return state.customSecret; }
  bool has_own_secret() const { return state.extSecret == state.customSecret; }
  void reset_with_seed(std::uint64_t seed) { hash::active->reset_seed(&state, seed); }
  void reset_with_secret() { XXH3_64bits_reset_withSecret(&state, state.customSecret, kSecretSize); }
  // Back to what the factory made: the same seed or the same secret.
  void reset() {
    if (has_own_secret()) {
      reset_with_secret();
    } else {
      reset_with_seed(state.seed);
    }
  }
  void update(ByteView bytes) { hash::active->update(&state, bytes.data, bytes.size); }
  Result<napi_value> digest(napi_env env) const { return make_bigint_u64(env, hash::active->digest(&state)); }
};

Result<napi_value> with_seed(napi_env env, napi_callback_info info) {
  Result<CallbackArgs<1>> args = get_callback_args<1>(env, info);
  if (!args) return args.take_error();
  Result<std::uint64_t> seed = read_seed64(env, args.value().argv[0]);
  if (!seed) return seed.take_error();
  return create_from_factory<Xxh3State>(args.value(), "withSeed",
                                        [&](Xxh3State& state) { state.reset_with_seed(seed.value()); });
}

Result<napi_value> with_secret(napi_env env, napi_callback_info info) {
  Result<CallbackArgs<1>> args = get_callback_args<1>(env, info);
  if (!args) return args.take_error();
  Result<ByteView> secret = read_uint8_array(env, args.value().argv[0]);
  if (!secret) return secret.take_error();
  if (secret.value().size != kSecretSize) {
    return make_error(Status::InvalidArg, "Secret must be exactly 192 bytes, got ", decimal(secret.value().size));
  }
  // The bytes are copied before any JavaScript runs (the instance's
  // constructor may), since that code could change or detach the caller's array.
  unsigned char copy[kSecretSize];
  std::memcpy(copy, secret.value().data, kSecretSize);
  return create_from_factory<Xxh3State>(args.value(), "withSecret", [&](Xxh3State& state) {
    std::memcpy(state.own_secret(), copy, kSecretSize);
    state.reset_with_secret();
  });
}

Result<napi_value> reset(napi_env env, napi_callback_info info) {
  Result<CallbackArgs<0>> args = get_callback_args<0>(env, info);
  if (!args) return args.take_error();
  Result<Xxh3State*> state = unwrap_native_state<Xxh3State>(env, args.value().this_arg);
  if (!state) return state.take_error();
  state.value()->reset();
  return make_undefined(env);
}

}  // namespace

napi_value xxh3_with_seed(napi_env env, napi_callback_info info) { return js_callback<with_seed>(env, info); }
napi_value xxh3_with_secret(napi_env env, napi_callback_info info) { return js_callback<with_secret>(env, info); }
napi_value xxh3_update(napi_env env, napi_callback_info info) { return js_callback<update<Xxh3State>>(env, info); }
napi_value xxh3_digest(napi_env env, napi_callback_info info) { return js_callback<digest<Xxh3State>>(env, info); }
napi_value xxh3_reset(napi_env env, napi_callback_info info) { return js_callback<reset>(env, info); }

}  // namespace xxh::hashers
