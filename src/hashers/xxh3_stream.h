// The XXH3 streaming classes, 64-bit (xxh3.Xxh3) and 128-bit (Xxh128): one
// state and one set of factories and methods, which differ only in the
// class's tag and name and in how the digest is read. XXH3's reset and update
// are the same for both widths; only the final step differs.
#pragma once

#include <node_api.h>

#include <cstring>

#include "binding/convert.h"
#include "hashers/methods.h"
#include "hashers/wrap.h"
#include "xxhash/algorithm.h"
#include "xxhash/hash.h"

namespace xxh::hashers::xxh3_stream {

static_assert(sizeof(XXH3_state_t{}.customSecret) == kSecretSize, "a withSecret copy fits in customSecret");

// Width provides `kTag`, `kName` and `static Result<napi_value> digest(napi_env, const XXH3_state_t&)`.
template <class Width>
struct State {
  static constexpr ClassTag kTag = Width::kTag;
  static constexpr const char* kName = Width::kName;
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
  Result<napi_value> digest(napi_env env) const { return Width::digest(env, state); }
};

template <class S>
Result<napi_value> with_seed(napi_env env, napi_callback_info info) {
  CallbackArgs<1> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  Result<std::uint64_t> seed = read_seed64(env, args.optional(0));
  if (!seed) return seed.take_error();
  return create_from_factory<S>(env, args, "withSeed", [&](S& state) { state.reset_with_seed(seed.value()); });
}

template <class S>
Result<napi_value> with_secret(napi_env env, napi_callback_info info) {
  CallbackArgs<1> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  Result<ByteView> secret = read_uint8_array(env, args.argv[0]);
  if (!secret) return secret.take_error();
  if (secret.value().size != kSecretSize) {
    return make_error(Status::InvalidArg, "Secret must be exactly 192 bytes, got ", decimal(secret.value().size));
  }
  // The bytes are copied before any JavaScript runs (the instance's
  // constructor may), since that code could change or detach the caller's array.
  unsigned char copy[kSecretSize];
  std::memcpy(copy, secret.value().data, kSecretSize);
  return create_from_factory<S>(env, args, "withSecret", [&](S& state) {
    std::memcpy(state.own_secret(), copy, kSecretSize);
    state.reset_with_secret();
  });
}

template <class S>
Result<napi_value> reset(napi_env env, napi_callback_info info) {
  CallbackArgs<0> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  Result<S*> state = unwrap_native_state<S>(env, args.this_arg);
  if (!state) return state.take_error();
  state.value()->reset();
  return make_undefined(env);
}

// The five JavaScript-facing callbacks of one width.
template <class Width>
struct Callbacks {
  using S = State<Width>;
  static napi_value with_seed(napi_env env, napi_callback_info info) {
    return js_callback<xxh3_stream::with_seed<S>>(env, info);
  }
  static napi_value with_secret(napi_env env, napi_callback_info info) {
    return js_callback<xxh3_stream::with_secret<S>>(env, info);
  }
  static napi_value update(napi_env env, napi_callback_info info) { return js_callback<hashers::update<S>>(env, info); }
  static napi_value digest(napi_env env, napi_callback_info info) { return js_callback<hashers::digest<S>>(env, info); }
  static napi_value reset(napi_env env, napi_callback_info info) {
    return js_callback<xxh3_stream::reset<S>>(env, info);
  }
};

}  // namespace xxh::hashers::xxh3_stream
