/* The benchmark's plain binding: what a straightforward C binding of the
 * system's libxxhash does, to check that the ideal binding (floor.cc) is no
 * slower than the obvious way of writing one.
 *
 * One-shot functions: napi_get_cb_info; for a Buffer, napi_is_typedarray and
 * napi_get_typedarray_info; for a string, the two-call UTF-8 copy (its size,
 * then the bytes, into a buffer allocated for the call); a seed's napi_typeof
 * before its value; the result. Hashing calls libxxhash itself (linked, not
 * inlined). Streaming classes wrap a state from XXH*_createState.
 * A failed call throws a plain Error, which the benchmark never expects. */
#include "plain.h"

#include <mimalloc.h>
#include <node_api.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <xxhash.h>

/* Turns a failed step into a JavaScript exception and gives the NULL that the callbacks return. An
   exception already pending is kept, as it tells more about the cause; `what` becomes the message
   only when there is none. */
static napi_value fail(napi_env env, const char* what) {
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (!pending) napi_throw_error(env, NULL, what);
  return NULL;
}

/* Input bytes: a Uint8Array in place, or a string's UTF-8 copy (`copy`, to
 * be freed by the caller). */
static bool read_input(napi_env env, napi_value value, const void** data, size_t* size, char** copy) {
  *copy = NULL;
  /* `*copy` stays NULL until the allocation below succeeds, so the caller can hand it to mi_free
     after any outcome, a view included. */
  bool is_typed_array = false;
  if (napi_is_typedarray(env, value, &is_typed_array) != napi_ok) return false;
  if (is_typed_array) {
    napi_typedarray_type type;
    void* bytes = NULL;
    if (napi_get_typedarray_info(env, value, &type, size, &bytes, NULL, NULL) != napi_ok) return false;
    *data = bytes;
    /* The size counts elements, which is the byte count only for one-byte types: a Float64Array of
       4 elements would give 4 for its 32 bytes. Other typed arrays are refused here and do not go
       on to the string path. */
    return type == napi_uint8_array;
  }
  size_t length = 0;
  /* Without a buffer the call only measures, giving the UTF-8 length without a NUL. It is also the
     string test: a number or a plain object fails here. */
  if (napi_get_value_string_utf8(env, value, NULL, 0, &length) != napi_ok) return false;
  *copy = mi_malloc(length + 1);
  if (*copy == NULL) return false;
  *data = *copy;
  /* The extra byte holds the NUL the call writes, which `size` leaves out: "é" has length 2, a
     3-byte buffer and size 2. If this call fails, `*copy` stays set and is still the caller's to
     free. */
  return napi_get_value_string_utf8(env, value, *copy, length + 1, size) == napi_ok;
}

/* Has two results: the return value says whether napi_typeof worked, and `*absent`, written only
   in that case, holds the answer. */
static bool is_absent(napi_env env, napi_value value, bool* absent) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return false;
  *absent = type == napi_undefined || type == napi_null;
  return true;
}

/* `argc` counts from the seed's own position, so 0 means no seed was passed and skips napi_typeof.
   Undefined and null also leave the seed 0; another value must convert, or the caller throws. */
static bool read_seed32(napi_env env, size_t argc, napi_value value, uint32_t* seed) {
  bool absent = true;
  *seed = 0;
  if (argc == 0) return true;
  if (!is_absent(env, value, &absent)) return false;
  return absent || napi_get_value_uint32(env, value, seed) == napi_ok;
}

/* Like read_seed32, but the seed must be a BigInt: the number 1 fails. `lossless` is received but
   not tested, so a wider value gives its low 64 bits: 2^64 + 5 seeds with 5. */
static bool read_seed64(napi_env env, size_t argc, napi_value value, uint64_t* seed) {
  bool absent = true;
  bool lossless = false;
  *seed = 0;
  if (argc == 0) return true;
  if (!is_absent(env, value, &absent)) return false;
  return absent || napi_get_value_bigint_uint64(env, value, seed, &lossless) == napi_ok;
}

/* Picks the branch in the shared bodies below. Their last `else` takes whatever was not tested
   before it, so an added value needs its own branch in each of them. */
enum { kXxh32, kXxh64, kXxh3_64, kXxh3_128 };

/* One-shot (input, seed?), algorithm `alg`. */
static napi_value one_shot(napi_env env, napi_callback_info info, int alg) {
  size_t argc = 2;
  napi_value argv[2];
  /* `argc` becomes the number of arguments really passed, and missing ones are filled with
     undefined, so argv[1] is a valid handle even for a call with the input alone. */
  if (napi_get_cb_info(env, info, &argc, argv, NULL, NULL) != napi_ok) return fail(env, "napi_get_cb_info");
  const void* data = NULL;
  size_t size = 0;
  char* copy = NULL;
  /* Once this test passes, argc is at least 1, which keeps `argc - 1` below from wrapping around. */
  if (argc < 1 || !read_input(env, argv[0], &data, &size, &copy)) {
    mi_free(copy);
    return fail(env, "expected a Uint8Array or a string");
  }
  napi_value result = NULL;
  /* Starts as a failure so that a bad seed, which skips the hashing, reaches the same exit as a
     failed result and the copy is freed there. */
  napi_status status = napi_generic_failure;
  if (alg == kXxh32) {
    uint32_t seed;
    if (read_seed32(env, argc - 1, argv[1], &seed)) status = napi_create_uint32(env, XXH32(data, size, seed), &result);
  } else {
    uint64_t seed;
    if (read_seed64(env, argc - 1, argv[1], &seed)) {
      if (alg == kXxh64) {
        status = napi_create_bigint_uint64(env, XXH64(data, size, seed), &result);
      } else if (alg == kXxh3_64) {
        status = napi_create_bigint_uint64(env, XXH3_64bits_withSeed(data, size, seed), &result);
      } else {
        XXH128_hash_t h = XXH3_128bits_withSeed(data, size, seed);
        /* Node-API takes the least significant word first, so the BigInt is high64 * 2^64 + low64. */
        const uint64_t words[2] = {h.low64, h.high64};
        status = napi_create_bigint_words(env, 0, 2, words, &result);
      }
    }
  }
  /* Freed only after hashing, since `data` points into the copy when the input was a string. */
  mi_free(copy);
  return status == napi_ok ? result : fail(env, "bad seed or result");
}

/* A napi_callback receives just the environment and the call info, so each algorithm gets a
   function of its own that fixes `alg`. */
static napi_value xxh32(napi_env env, napi_callback_info info) { return one_shot(env, info, kXxh32); }
static napi_value xxh64(napi_env env, napi_callback_info info) { return one_shot(env, info, kXxh64); }
static napi_value xxh3_64(napi_env env, napi_callback_info info) { return one_shot(env, info, kXxh3_64); }
static napi_value xxh3_128(napi_env env, napi_callback_info info) { return one_shot(env, info, kXxh3_128); }

/* ---- Streaming: new K(seed?), update(input) returning this, digest() ---- */

static void free_xxh32(napi_env env, void* data, void* hint) { (void)env, (void)hint, XXH32_freeState(data); }
static void free_xxh64(napi_env env, void* data, void* hint) { (void)env, (void)hint, XXH64_freeState(data); }
static void free_xxh3(napi_env env, void* data, void* hint) { (void)env, (void)hint, XXH3_freeState(data); }

static napi_value construct(napi_env env, napi_callback_info info, int alg) {
  size_t argc = 1;
  napi_value argv[1];
  napi_value self = NULL;
  if (napi_get_cb_info(env, info, &argc, argv, &self, NULL) != napi_ok) return fail(env, "napi_get_cb_info");
  void* state = NULL;
  napi_finalize finalize = NULL;
  if (alg == kXxh32) {
    uint32_t seed;
    /* The seed is read before the state is created, so a bad seed leaves nothing to free. */
    if (!read_seed32(env, argc, argv[0], &seed)) return fail(env, "bad seed");
    XXH32_state_t* s = XXH32_createState();
    if (s != NULL) XXH32_reset(s, seed);
    state = s;
    finalize = free_xxh32;
  } else {
    uint64_t seed;
    if (!read_seed64(env, argc, argv[0], &seed)) return fail(env, "bad seed");
    if (alg == kXxh64) {
      XXH64_state_t* s = XXH64_createState();
      if (s != NULL) XXH64_reset(s, seed);
      state = s;
      finalize = free_xxh64;
    } else {
      XXH3_state_t* s = XXH3_createState();
      if (s != NULL) XXH3_64bits_reset_withSeed(s, seed);
      state = s;
      finalize = free_xxh3;
    }
  }
  /* One test for all three branches, whose resets are skipped when the allocation gave NULL. */
  if (state == NULL) return fail(env, "out of memory");
  /* On success the object owns the state, and `finalize` frees it after the object is garbage
     collected. */
  if (napi_wrap(env, self, state, finalize, NULL, NULL) != napi_ok) {
    /* A failed wrap took no ownership, so the state is released here with the matching libxxhash
       function. */
    finalize(env, state, NULL);
    return fail(env, "napi_wrap");
  }
  return self;
}

static napi_value update(napi_env env, napi_callback_info info, int alg) {
  size_t argc = 1;
  napi_value argv[1];
  napi_value self = NULL;
  if (napi_get_cb_info(env, info, &argc, argv, &self, NULL) != napi_ok) return fail(env, "napi_get_cb_info");
  void* state = NULL;
  /* Done before the input is read, so a receiver with no wrapped state fails with no copy to free. */
  if (napi_unwrap(env, self, &state) != napi_ok) return fail(env, "napi_unwrap");
  const void* data = NULL;
  size_t size = 0;
  char* copy = NULL;
  if (argc < 1 || !read_input(env, argv[0], &data, &size, &copy)) {
    mi_free(copy);
    return fail(env, "expected a Uint8Array or a string");
  }
  if (alg == kXxh32) {
    XXH32_update(state, data, size);
  } else if (alg == kXxh64) {
    XXH64_update(state, data, size);
  } else {
    XXH3_64bits_update(state, data, size);
  }
  /* The state keeps no pointer into the input: XXH*_update hashes the bytes or buffers them inside
     the state, so the copy can go right away. */
  mi_free(copy);
  return self;
}

/* Reads the state without changing it, so a script may call update again afterwards and digest the
   longer input. */
static napi_value digest(napi_env env, napi_callback_info info, int alg) {
  size_t argc = 0;
  napi_value self = NULL;
  if (napi_get_cb_info(env, info, &argc, NULL, &self, NULL) != napi_ok) return fail(env, "napi_get_cb_info");
  void* state = NULL;
  if (napi_unwrap(env, self, &state) != napi_ok) return fail(env, "napi_unwrap");
  napi_value result = NULL;
  napi_status status;
  /* The 32-bit hash becomes a number; the 64-bit ones become BigInts, as a number is exact only up
     to 2^53. */
  if (alg == kXxh32) {
    status = napi_create_uint32(env, XXH32_digest(state), &result);
  } else if (alg == kXxh64) {
    status = napi_create_bigint_uint64(env, XXH64_digest(state), &result);
  } else {
    status = napi_create_bigint_uint64(env, XXH3_64bits_digest(state), &result);
  }
  return status == napi_ok ? result : fail(env, "result");
}

/* Makes the three callbacks of one class by pasting names: `xxh32` gives xxh32_construct,
   xxh32_update and xxh32_digest. All three must share one `alg`, since it tells them which type
   the wrapped pointer has. */
#define PLAIN_CLASS(name, alg)                                                                                    \
  static napi_value name##_construct(napi_env env, napi_callback_info info) { return construct(env, info, alg); } \
  static napi_value name##_update(napi_env env, napi_callback_info info) { return update(env, info, alg); }       \
  static napi_value name##_digest(napi_env env, napi_callback_info info) { return digest(env, info, alg); }
PLAIN_CLASS(xxh32, kXxh32)
PLAIN_CLASS(xxh64, kXxh64)
PLAIN_CLASS(xxh3, kXxh3_64)

static const napi_property_attributes kMethod = napi_writable | napi_enumerable | napi_configurable;

static bool define_class(napi_env env, napi_value target, const char* name, napi_callback constructor,
                         napi_callback update_method, napi_callback digest_method) {
  /* kMethod lacks napi_static, so both methods land on the prototype. The count 2 passed below
     must match this array. */
  const napi_property_descriptor methods[] = {
      {"update", NULL, update_method, NULL, NULL, NULL, kMethod, NULL},
      {"digest", NULL, digest_method, NULL, NULL, NULL, kMethod, NULL},
  };
  napi_value klass = NULL;
  return napi_define_class(env, name, NAPI_AUTO_LENGTH, constructor, NULL, 2, methods, &klass) == napi_ok &&
         napi_set_named_property(env, target, name, klass) == napi_ok;
}

/* Stops at the first failure and returns false, leaving what was already defined on `target`; the
   add-on's entry then throws. The count 4 must match the array. */
bool plain_define(napi_env env, napi_value target) {
  const napi_property_descriptor functions[] = {
      {"xxh32", NULL, xxh32, NULL, NULL, NULL, kMethod, NULL},
      {"xxh64", NULL, xxh64, NULL, NULL, NULL, kMethod, NULL},
      {"xxh3_64", NULL, xxh3_64, NULL, NULL, NULL, kMethod, NULL},
      {"xxh3_128", NULL, xxh3_128, NULL, NULL, NULL, kMethod, NULL},
  };
  return napi_define_properties(env, target, 4, functions) == napi_ok &&
         define_class(env, target, "Xxh32", xxh32_construct, xxh32_update, xxh32_digest) &&
         define_class(env, target, "Xxh64", xxh64_construct, xxh64_update, xxh64_digest) &&
         define_class(env, target, "Xxh3", xxh3_construct, xxh3_update, xxh3_digest);
}
