// The methods every streaming class shares: feeding input and reading the
// digest of a native state that `this` wraps.
#pragma once

#include "binding/convert.h"
#include "hashers/wrap.h"

namespace xxh::hashers {

// State provides `void update(ByteView)` and `Result<napi_value> digest(napi_env) const`.
template <class State>
Result<napi_value> update(napi_env env, napi_callback_info info) {
  Result<CallbackArgs<1>> args = get_callback_args<1>(env, info);
  if (!args) return args.take_error();
  Result<State*> state = unwrap_native_state<State>(env, args.value().this_arg);
  if (!state) return state.take_error();
  StringScratch scratch;
  Result<ByteView> input = read_hash_input(env, args.value().argv[0], InputOrder::StringFirst, scratch);
  if (!input) return input.take_error();
  state.value()->update(input.value());
  return args.value().this_arg;
}

template <class State>
Result<napi_value> digest(napi_env env, napi_callback_info info) {
  Result<CallbackArgs<0>> args = get_callback_args<0>(env, info);
  if (!args) return args.take_error();
  Result<State*> state = unwrap_native_state<State>(env, args.value().this_arg);
  if (!state) return state.take_error();
  return state.value()->digest(env);
}

}  // namespace xxh::hashers
