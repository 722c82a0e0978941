/*
 * Implements two seeded streaming hashes as JavaScript classes over one set of templates. A
 * constructor reads the seed, resets a heap state and wraps it into `this`; later update, digest
 * and reset calls unwrap that state and work on it in place. The state structs supply what the
 * templates need: a tag and name for the class check, and the seed, reset, update and digest
 * steps.
 */
#include "hashers/xxh32_xxh64.h"

#include "binding/convert.h"
#include "hashers/methods.h"
#include "hashers/wrap.h"
#include "xxhash/hash.h"

namespace xxh::hashers {
namespace {

// The two classes differ only in algorithm, seed type and result type.
struct Xxh32State {
  static constexpr ClassTag kTag = ClassTag::Xxh32;
  static constexpr const char* kName = "Xxh32";
  // Must stay the first member: unwrap_native_state reads the tag through a StateHeader pointer
  // before it knows which type it has.
  StateHeader header;
  XXH32_state_t state;

  static Result<std::uint32_t> read_seed(napi_env env, napi_value value) { return read_seed32(env, value); }
  void reset(std::uint32_t seed) { XXH32_reset(&state, seed); }
  void update(ByteView bytes) { XXH32_update(&state, bytes.data, bytes.size); }
  Result<napi_value> digest(napi_env env) const { return make_uint32(env, XXH32_digest(&state)); }
};

struct Xxh64State {
  static constexpr ClassTag kTag = ClassTag::Xxh64;
  static constexpr const char* kName = "Xxh64";
  StateHeader header;
  XXH64_state_t state;

  static Result<std::uint64_t> read_seed(napi_env env, napi_value value) { return read_seed64(env, value); }
  void reset(std::uint64_t seed) { XXH64_reset(&state, seed); }
  void update(ByteView bytes) { XXH64_update(&state, bytes.data, bytes.size); }
  // A 64-bit digest can exceed 2^53 - 1, the largest integer up to which a JavaScript number is
  // exact, hence a BigInt here and a plain number for Xxh32.
  Result<napi_value> digest(napi_env env) const { return make_bigint_u64(env, XXH64_digest(&state)); }
};

template <class State>
Result<napi_value> construct(napi_env env, napi_callback_info info) {
  CallbackArgs<1> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  if (Result<Unit> called_with_new = require_new_target(env, info, State::kName); !called_with_new) {
    return called_with_new.take_error();
  }
  // The seed is read before anything is allocated, so a bad seed returns with no state to free.
  auto seed = State::read_seed(env, args.optional(0));
  if (!seed) return seed.take_error();
  State* state = new_state<State>();
  state->reset(seed.value());
  // Ownership passes to the object here; a failed wrap frees the state itself, so there is no
  // cleanup on this path.
  return wrap_native_state(env, args.this_arg, state, "constructor");
}

template <class State>
napi_value constructor(napi_env env, napi_callback_info info) {
  // This test comes before any wrapping: the factory wraps the object once this returns, and
  // Node-API refuses a second wrap on the same object.
  if (constructing_from_factory(env, info)) return nullptr;
  return js_callback<construct<State>>(env, info);
}

// The seed comes from this call alone: reset() starts a stream with seed 0.
template <class State>
Result<napi_value> reset(napi_env env, napi_callback_info info) {
  CallbackArgs<1> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  // The tag check keeps a method borrowed from the other class, such as Xxh64's reset called on an
  // Xxh32 object, from writing into a state of the wrong layout.
  Result<State*> state = unwrap_native_state<State>(env, args.this_arg);
  if (!state) return state.take_error();
  auto seed = State::read_seed(env, args.optional(0));
  if (!seed) return seed.take_error();
  // Reached only with a valid seed, so a call that fails earlier leaves the running stream as it
  // was.
  state.value()->reset(seed.value());
  return make_undefined(env);
}

}  // namespace

napi_value xxh32_constructor(napi_env env, napi_callback_info info) { return constructor<Xxh32State>(env, info); }
napi_value xxh32_update(napi_env env, napi_callback_info info) { return js_callback<update<Xxh32State>>(env, info); }
napi_value xxh32_digest(napi_env env, napi_callback_info info) { return js_callback<digest<Xxh32State>>(env, info); }
napi_value xxh32_reset(napi_env env, napi_callback_info info) { return js_callback<reset<Xxh32State>>(env, info); }

napi_value xxh64_constructor(napi_env env, napi_callback_info info) { return constructor<Xxh64State>(env, info); }
napi_value xxh64_update(napi_env env, napi_callback_info info) { return js_callback<update<Xxh64State>>(env, info); }
napi_value xxh64_digest(napi_env env, napi_callback_info info) { return js_callback<digest<Xxh64State>>(env, info); }
napi_value xxh64_reset(napi_env env, napi_callback_info info) { return js_callback<reset<Xxh64State>>(env, info); }

}  // namespace xxh::hashers
