// Native hashing states owned by JavaScript objects: attaching one in a
// constructor or factory, finding it again in a method, freeing it when the
// garbage collector finalizes the object.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "binding/convert.h"
#include "binding/error.h"

namespace xxh {

// One tag per native state type; also the class identity of the registry.
// Tags are unique across both add-ons (the main one and extra), which may see
// each other's objects.
enum class ClassTag : std::uint32_t { Xxh32 = 1, Xxh64 = 2, Xxh3 = 3, Xxh128 = 4 };

// Every native state type starts with its tag, so that a method can refuse a
// state of another class without a further Node-API call. A state type is
// trivially destructible and holds `static constexpr ClassTag kTag` and
// `static constexpr const char* kName`.
struct StateHeader {
  ClassTag tag;
};

// True while a static factory's napi_new_instance is constructing the very
// object it will wrap (the call's new.target is the factory's class): the
// module's constructor callbacks then return at once, and the factory wraps
// the plain object itself.
bool constructing_from_factory(napi_env env, napi_callback_info info);

// A zeroed state of type State, tagged, on the heap, aligned as State needs.
// Zeroing matters: XXH3's seeded reset reads the seed field before setting it.
template <class State>
State* new_state() {
  void* memory = mem_alloc_aligned(sizeof(State), alignof(State));
  std::memset(memory, 0, sizeof(State));
  State* state = new (memory) State();
  state->header.tag = State::kTag;
  return state;
}

void finalize_native_state(napi_env env, void* data, void* hint);

// Hands `state` to `object`. On failure the state is freed at once.
Result<napi_value> wrap_native_state(napi_env env, napi_value object, void* state, const char* name_for_messages);

// `status` of napi_unwrap, or napi_invalid_arg for a state of another class.
[[gnu::cold]] detail::BoxedError unwrap_error(napi_env env, napi_status status, const char* class_name);

// The state `this_arg` wraps, if it is one of State's class; a foreign or
// missing state is refused with the same message. One Node-API call.
template <class State>
XXH_HOT_INLINE Result<State*> unwrap_native_state(napi_env env, napi_value this_arg) {
  void* data = nullptr;
  napi_status status = napi_unwrap(env, this_arg, &data);
  if (__builtin_expect(status == napi_ok && data != nullptr && static_cast<StateHeader*>(data)->tag == State::kTag,
                       1)) {
    return static_cast<State*>(data);
  }
  return unwrap_error(env, status == napi_ok ? napi_invalid_arg : status, State::kName);
}

// Refuses a constructor called without `new`, which would otherwise attach a
// state to whatever `this` is.
Result<Unit> require_new_target(napi_env env, napi_callback_info info, const char* class_name);

// Creates an instance of the class the factory was called on (`args.this_arg`)
// and wraps a new state into it. `init` fills the state where it will live,
// since an XXH3 state reset with a secret points into itself.
Result<napi_value> new_factory_instance(napi_env env, const CallbackArgs<1>& args, const char* factory_name);

template <class State, class Init>
Result<napi_value> create_from_factory(napi_env env, const CallbackArgs<1>& args, const char* factory_name, Init init) {
  Result<napi_value> instance = new_factory_instance(env, args, factory_name);
  if (!instance) return instance.take_error();
  State* state = new_state<State>();
  init(*state);
  return wrap_native_state(env, instance.value(), state, factory_name);
}

napi_value no_constructor_callback(napi_env env, napi_callback_info info);

}  // namespace xxh
