/*
 * Exposes one HasherState to JavaScript as a class with static factories and instance methods.
 * Each factory first reads its arguments into locals, checking them on the way, then calls
 * create_from_factory with a lambda that fills the new instance's state from those locals, so bad
 * input is refused before an instance exists. Saving and digesting unwrap the state of the
 * receiver and return a Buffer made from a local byte array. Handlers report failure through
 * Result, and the functions at the end adapt them to Node-API's callback signature with
 * js_callback.
 */
#include "hashers/hasher.h"

#include <cstring>

#include "binding/convert.h"
#include "hashers/hasher_state.h"
#include "hashers/methods.h"
#include "hashers/saved_state.h"
#include "hashers/wrap.h"

namespace xxh::hashers {
namespace {

// The number must be checked before the cast: HasherState sends whatever is neither XXH32 nor
// XXH64 to its XXH3 state, so an unknown number would run as XXH3 instead of failing. With
// xxh3_only, numbers below 3 are refused even when is_algorithm accepts them, because a secret can
// only start an XXH3 stream: withSecret refuses 2, while withSeed may take it.
Result<Algorithm> read_algorithm(napi_env env, napi_value value, bool xxh3_only) {
  std::uint32_t number = 0;
  if (auto error = failed(napi_get_value_uint32(env, value, &number), "Algorithm must be a number")) {
    return std::move(*error);
  }
  if (!is_algorithm(number) || (xxh3_only && number < 3)) {
    return make_error(Status::InvalidArg, "Unknown algorithm number ", decimal(number));
  }
  return static_cast<Algorithm>(number);
}

// A secret of exactly kHasherSecretSize bytes, copied out before any
// JavaScript runs (a subclass constructor may, and could change the array).
Result<Unit> read_secret(napi_env env, napi_value value, std::uint8_t copy[kHasherSecretSize]) {
  Result<ByteView> secret = read_uint8_array(env, value);
  if (!secret) return secret.take_error();
  // The size must match exactly: a longer array would overrun `copy`, and a shorter one would be
  // read past its end by the memcpy.
  if (secret.value().size != kHasherSecretSize) {
    return make_error(Status::InvalidArg, "Secret must be exactly 192 bytes, got ", decimal(secret.value().size));
  }
  std::memcpy(copy, secret.value().data, kHasherSecretSize);
  return Unit{};
}

Result<napi_value> with_seed(napi_env env, napi_callback_info info) {
  CallbackArgs<2> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  Result<Algorithm> algorithm = read_algorithm(env, args.argv[0], false);
  if (!algorithm) return algorithm.take_error();
  std::uint64_t seed = 0;
  // XXH32's seed goes through the 32-bit reader, so that reader's rules apply to it. It is widened
  // here only to share one variable, and reset_with_seed narrows it back without loss.
  if (algorithm.value() == Algorithm::Xxh32) {
    Result<std::uint32_t> seed32 = read_seed32(env, args.optional(1));
    if (!seed32) return seed32.take_error();
    seed = seed32.value();
  } else {
    Result<std::uint64_t> seed64 = read_seed64(env, args.optional(1));
    if (!seed64) return seed64.take_error();
    seed = seed64.value();
  }
  // The receiver is passed on with no arguments of its own: the algorithm and seed reach the state
  // through the lambda.
  CallbackArgs<1> factory{args.this_arg, 0, {nullptr}};
  return create_from_factory<HasherState>(env, factory, "withSeed",
                                          [&](HasherState& state) { state.reset_with_seed(algorithm.value(), seed); });
}

Result<napi_value> with_secret(napi_env env, napi_callback_info info) {
  CallbackArgs<2> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  Result<Algorithm> algorithm = read_algorithm(env, args.argv[0], true);
  if (!algorithm) return algorithm.take_error();
  std::uint8_t secret[kHasherSecretSize];
  if (Result<Unit> read = read_secret(env, args.argv[1], secret); !read) return read.take_error();
  CallbackArgs<1> factory{args.this_arg, 0, {nullptr}};
  return create_from_factory<HasherState>(env, factory, "withSecret", [&](HasherState& state) {
    // The secret has to be in place before the reset, which makes the state point at its own
    // customSecret rather than at this function's local array, gone once the call returns.
    std::memcpy(state.s3.customSecret, secret, kHasherSecretSize);
    state.reset_with_own_secret(algorithm.value());
  });
}

// The bytes are copied before they are read: a view of shared memory could
// change under the checks otherwise.
Result<napi_value> restore(napi_env env, napi_callback_info info) {
  CallbackArgs<2> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  Result<ByteView> bytes = read_uint8_array(env, args.argv[0]);
  if (!bytes) return bytes.take_error();
  std::uint8_t copy[kMaxSavedSize];
  std::size_t size = bytes.value().size;
  // Checked before the memcpy, since `copy` holds no more than kMaxSavedSize bytes. Shorter input,
  // even empty, goes on to decode_state with its real size.
  if (size > kMaxSavedSize) {
    return make_error(Status::InvalidArg, "Saved state refused: ", decimal(size), " bytes is longer than any state (",
                      decimal(kMaxSavedSize), ")");
  }
  std::memcpy(copy, bytes.value().data, size);
  Result<SavedState> saved = decode_state(copy, size);
  if (!saved) return saved.take_error();
  const SavedState& state = saved.value();

  napi_value secret_arg = args.optional(1);
  napi_valuetype secret_type = napi_undefined;
  if (secret_arg != nullptr) {
    if (auto error = failed(napi_typeof(env, secret_arg, &secret_type), "Failed to read the secret")) {
      return std::move(*error);
    }
  }
  // An omitted secret, undefined and null all count as none: restore(bytes, null) acts as
  // restore(bytes).
  bool secret_given = secret_type != napi_undefined && secret_type != napi_null;
  std::uint8_t secret[kHasherSecretSize];
  if (state.with_secret) {
    if (!secret_given) {
      return make_error(Status::InvalidArg, "Saved state refused: it was made with a secret; pass that secret");
    }
    if (Result<Unit> read = read_secret(env, secret_arg, secret); !read) return read.take_error();
    // Going on with a different secret would mix two secrets in one stream, giving a digest that
    // belongs to neither, so the fingerprint must match the one saved in `key`.
    if (secret_fingerprint(secret) != state.key) {
      return make_error(Status::InvalidArg,
                        "Saved state refused: the secret given is not the one the state was made with");
    }
  } else if (secret_given) {
    // Refused rather than ignored, so that the caller is not left believing that the digest
    // depends on the secret.
    return make_error(Status::InvalidArg, "Saved state refused: it was made with a seed, so it takes no secret");
  }
  CallbackArgs<1> factory{args.this_arg, 0, {nullptr}};
  return create_from_factory<HasherState>(env, factory, "restore", [&](HasherState& into) {
    // `secret` is only filled when the state was made with one; otherwise it is uninitialized and
    // must not be copied.
    if (state.with_secret) std::memcpy(into.s3.customSecret, secret, kHasherSecretSize);
    apply_state(state, into);
  });
}

Result<napi_value> copy(napi_env env, napi_callback_info info) {
  CallbackArgs<1> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  Result<HasherState*> source = unwrap_native_state<HasherState>(env, args.argv[0]);
  if (!source) return source.take_error();
  // The source is copied before the instance is made: its constructor may
  // run JavaScript that feeds the source.
  HasherState snapshot;
  std::memcpy(static_cast<void*>(&snapshot), source.value(), sizeof(HasherState));
  // Asked of the source, not of the snapshot: has_own_secret compares extSecret with the address
  // of the object's own customSecret, and the snapshot's extSecret still points into the source,
  // so there the answer would be false.
  bool own_secret = source.value()->has_own_secret();
  CallbackArgs<1> factory{args.this_arg, 0, {nullptr}};
  return create_from_factory<HasherState>(env, factory, "copy", [&](HasherState& into) {
    std::memcpy(static_cast<void*>(&into), &snapshot, sizeof(HasherState));
    // A secret of its own is pointed at where it now lives.
    if (own_secret) into.s3.extSecret = into.s3.customSecret;
  });
}

Result<napi_value> digest(napi_env env, napi_callback_info info) {
  CallbackArgs<0> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  Result<HasherState*> state = unwrap_native_state<HasherState>(env, args.this_arg);
  if (!state) return state.take_error();
  std::uint8_t bytes[kMaxDigestSize];
  // Digesting leaves the state as it was, so the stream can be fed and digested again. Only the
  // first `size` bytes are set: 4 for XXH32, 8 for XXH64 and 64-bit XXH3, 16 for 128-bit XXH3.
  std::size_t size = state.value()->digest_bytes(bytes);
  return make_buffer_copy(env, bytes, size);
}

Result<napi_value> save(napi_env env, napi_callback_info info) {
  CallbackArgs<0> args;
  if (Result<Unit> read = read_callback_args(env, info, args); !read) return read.take_error();
  Result<HasherState*> state = unwrap_native_state<HasherState>(env, args.this_arg);
  if (!state) return state.take_error();
  std::uint8_t bytes[kMaxSavedSize];
  // The array has the same bound that restore puts on its input, and only the length encode_state
  // reports is returned.
  std::size_t size = encode_state(*state.value(), bytes);
  return make_buffer_copy(env, bytes, size);
}

}  // namespace

napi_value hasher_with_seed(napi_env env, napi_callback_info info) { return js_callback<with_seed>(env, info); }
napi_value hasher_with_secret(napi_env env, napi_callback_info info) { return js_callback<with_secret>(env, info); }
napi_value hasher_restore(napi_env env, napi_callback_info info) { return js_callback<restore>(env, info); }
napi_value hasher_copy(napi_env env, napi_callback_info info) { return js_callback<copy>(env, info); }
// The handler here is a shared template, instantiated for HasherState, which is why none is
// defined above.
napi_value hasher_update(napi_env env, napi_callback_info info) { return js_callback<update<HasherState>>(env, info); }
napi_value hasher_digest(napi_env env, napi_callback_info info) { return js_callback<digest>(env, info); }
napi_value hasher_save(napi_env env, napi_callback_info info) { return js_callback<save>(env, info); }

}  // namespace xxh::hashers
