// The methods every streaming class shares: feeding input and reading the
// digest of a native state that `this` wraps.
#pragma once

#include "binding/convert.h"
#include "hashers/wrap.h"

namespace xxh::hashers {

// State provides `void update(ByteView)` and `Result<napi_value> digest(napi_env) const`.
template <class State>
XXH_HOT_INLINE Result<napi_value> update(napi_env env, napi_callback_info info) {
  CallbackArgs<1> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  Result<State*> state = unwrap_native_state<State>(env, args.this_arg);
  if (!state) return state.take_error();
  State* native = state.value();
  return with_hash_input<InputOrder::StringFirst>(env, args.argv[0],
                                                  [native, &args](ByteView input) XXH_HOT_LAMBDA -> Result<napi_value> {
                                                    native->update(input);
                                                    return args.this_arg;
                                                  });
}

template <class State>
XXH_HOT_INLINE Result<napi_value> digest(napi_env env, napi_callback_info info) {
  CallbackArgs<0> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  Result<State*> state = unwrap_native_state<State>(env, args.this_arg);
  if (!state) return state.take_error();
  return state.value()->digest(env);
}

}  // namespace xxh::hashers
