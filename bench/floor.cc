// The benchmark's reference add-on, to tell the module's own cost apart from
// what Node-API and hashing cost anyway:
//  - ceiling: the ideal binding. The fewest Node-API calls that read the
//    arguments the module reads and make the result it makes, written as
//    plain code with no layers, hashing with the module's own code (hash.h
//    inlined, and the per-instruction-set XXH3 code chosen by dispatch.cc).
//    A Buffer: napi_get_cb_info, napi_get_typedarray_info (which fails for
//    anything but a typed array, so it is the type test too), the result.
//    A string: that failed test, then its length in UTF-16 units (its own
//    test, and a bound of its UTF-8) and its UTF-8 in one call into a stack
//    buffer. A seed: one call when it is passed, none when it is not. An
//    update: napi_get_cb_info, napi_unwrap, the view, the hash, `this`;
//  - floor: the ceiling's Node-API calls, hashing nothing;
//  - copy: the ceiling with a string read as a plain binding reads it, in
//    two calls (its UTF-8 size, then the bytes into a buffer allocated for
//    the call), to measure what the module's way of reading strings saves;
//  - plain (plain.c): a straightforward C binding of the system's libxxhash;
//  - raw: the module's hashing code timed in C alone, no Node-API at all.
// A failed call throws a plain Error, which the benchmark never expects to see.
#include <mimalloc.h>
#include <node_api.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plain.h"
#include "xxhash/hash.h"

namespace {

namespace hash = xxh::hash;

[[gnu::noinline, gnu::cold]] napi_value fail(napi_env env, const char* what) {
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (!pending) napi_throw_error(env, nullptr, what);
  return nullptr;
}

// ---- Arguments, in as few calls as they can be read ----

// A Uint8Array in place, in one call. (Hashing takes a null pointer with
// size 0, which is what an empty or detached view gives.)
[[gnu::always_inline]] inline bool read_view(napi_env env, napi_value value, const void** data, std::size_t* size) {
  napi_typedarray_type type = napi_int8_array;
  void* bytes = nullptr;
  if (napi_get_typedarray_info(env, value, &type, size, &bytes, nullptr, nullptr) != napi_ok) return false;
  *data = bytes;
  return type == napi_uint8_array;
}

// A string's UTF-8 in one encoding call, into a buffer its length in UTF-16
// units (the string's test, and a bound of 3 bytes a unit) says is enough:
// `stack` for up to 4096 units (the module's stack buffer, with room for
// V8's NUL), else one kept from call to call (a fresh one would cost a page
// fault per 4 KiB). Encoding first into the stack buffer would save the
// length's call on short strings, and cost encoding up to 12 KiB twice on
// longer ones.
constexpr std::size_t kStackUnits = 4096;
constexpr std::size_t kStackSize = 3 * kStackUnits + 1;

// The benchmark calls from one thread only.
char* kept_buffer = nullptr;
std::size_t kept_size = 0;

[[gnu::noinline]] char* kept(std::size_t size) {
  if (size > kept_size) {
    mi_free(kept_buffer);
    kept_buffer = static_cast<char*>(mi_malloc(size));
    kept_size = kept_buffer == nullptr ? 0 : size;
  }
  return kept_buffer;
}

[[gnu::always_inline]] inline bool read_string(napi_env env, napi_value value, char* stack, const void** data,
                                               std::size_t* size) {
  std::size_t units = 0;
  if (napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) return false;
  char* buffer = units <= kStackUnits ? stack : kept(3 * units + 1);
  *data = buffer;
  return buffer != nullptr && napi_get_value_string_utf8(env, value, buffer, 3 * units + 1, size) == napi_ok;
}

// The plain two-call copy.
bool copy_string(napi_env env, napi_value value, char** heap, const void** data, std::size_t* size) {
  *heap = nullptr;
  std::size_t length = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) return false;
  *heap = static_cast<char*>(mi_malloc(length + 1));
  *data = *heap;
  return *heap != nullptr && napi_get_value_string_utf8(env, value, *heap, length + 1, size) == napi_ok;
}

// A seed that was passed: its conversion first, napi_typeof only when that
// failed, to take undefined and null as absent.
[[gnu::noinline]] bool is_absent(napi_env env, napi_value value) {
  napi_valuetype type = napi_object;
  return napi_typeof(env, value, &type) == napi_ok && (type == napi_undefined || type == napi_null);
}

[[gnu::always_inline]] inline bool read_seed(napi_env env, napi_value value, std::uint32_t* seed) {
  if (napi_get_value_uint32(env, value, seed) == napi_ok) return true;
  *seed = 0;
  return is_absent(env, value);
}

// One call into a one-word buffer: the sign and the lowest word, all a seed needs.
[[gnu::always_inline]] inline bool read_seed(napi_env env, napi_value value, std::uint64_t* seed) {
  int sign = 0;
  std::size_t count = 1;
  *seed = 0;
  if (napi_get_value_bigint_words(env, value, &sign, &count, seed) == napi_ok) return true;
  *seed = 0;
  return is_absent(env, value);
}

// ---- The algorithms, with the result type the module gives each ----

// The floor's results are constants of the JavaScript type a real hash has
// (a number, a one-word BigInt, a two-word BigInt), so that making them costs
// what making a hash costs.
struct Xxh32Alg {
  using Seed = std::uint32_t;
  using Out = std::uint32_t;
  static constexpr Out kFloor = 0x1E3779B1u;  // a small integer: the cheapest uint32 result
  static Out hash(const void* data, std::size_t size, Seed seed) { return hash::xxh32(data, size, seed); }
  static napi_value make(napi_env env, Out value) {
    napi_value result;
    return napi_create_uint32(env, value, &result) == napi_ok ? result : fail(env, "napi_create_uint32");
  }
};

struct Xxh64Alg {
  using Seed = std::uint64_t;
  using Out = std::uint64_t;
  static constexpr Out kFloor = 0x9E3779B97F4A7C15u;
  static Out hash(const void* data, std::size_t size, Seed seed) { return hash::xxh64(data, size, seed); }
  static napi_value make(napi_env env, Out value) {
    napi_value result;
    return napi_create_bigint_uint64(env, value, &result) == napi_ok ? result : fail(env, "napi_create_bigint_uint64");
  }
};

struct Xxh3_64Alg : Xxh64Alg {
  static Out hash(const void* data, std::size_t size, Seed seed) { return hash::xxh3_64_seed(data, size, seed); }
};

struct Xxh3_128Alg {
  using Seed = std::uint64_t;
  using Out = hash::Hash128;
  static constexpr Out kFloor = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu};
  static Out hash(const void* data, std::size_t size, Seed seed) { return hash::xxh3_128_seed(data, size, seed); }
  static napi_value make(napi_env env, Out value) {
    const std::uint64_t words[2] = {value.low, value.high};
    napi_value result;
    return napi_create_bigint_words(env, 0, 2, words, &result) == napi_ok ? result
                                                                          : fail(env, "napi_create_bigint_words");
  }
};

// ---- One-shot functions: (input, seed?) ----

template <class Alg, bool kHash>
inline napi_value hash_and_make(napi_env env, const void* data, std::size_t size, std::size_t argc,
                                napi_value seed_value) {
  typename Alg::Seed seed = 0;
  if (argc > 1 && !read_seed(env, seed_value, &seed)) return fail(env, "bad seed");
  if constexpr (kHash) return Alg::make(env, Alg::hash(data, size, seed));
  return Alg::make(env, Alg::kFloor);
}

// Apart from the Buffer path, which thus never sets up the stack buffer.
template <class Alg, bool kHash, bool kCopy>
[[gnu::noinline]] napi_value one_shot_string(napi_env env, std::size_t argc, const napi_value* argv) {
  const void* data;
  std::size_t size;
  if constexpr (kCopy) {
    char* heap;
    bool ok = copy_string(env, argv[0], &heap, &data, &size);
    napi_value result = ok ? hash_and_make<Alg, kHash>(env, data, size, argc, argv[1]) : nullptr;
    mi_free(heap);
    return ok ? result : fail(env, "expected a Uint8Array or a string");
  } else {
    char stack[kStackSize];
    if (!read_string(env, argv[0], stack, &data, &size)) return fail(env, "expected a Uint8Array or a string");
    return hash_and_make<Alg, kHash>(env, data, size, argc, argv[1]);
  }
}

template <class Alg, bool kHash, bool kCopy = false>
napi_value one_shot(napi_env env, napi_callback_info info) {
  std::size_t argc = 2;
  napi_value argv[2];
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok) return fail(env, "napi_get_cb_info");
  const void* data;
  std::size_t size;
  if (read_view(env, argv[0], &data, &size)) return hash_and_make<Alg, kHash>(env, data, size, argc, argv[1]);
  return one_shot_string<Alg, kHash, kCopy>(env, argc, argv);
}

// ---- Streaming: new K(seed?), update(input) returning `this`, digest() ----

struct DummyState {
  using Seed = std::uint64_t;
  using Alg = Xxh64Alg;
  void reset(Seed) {}
  void update(const void*, std::size_t) {}
  Alg::Out digest() const { return Alg::kFloor; }
};

struct Stream32 {
  using Seed = std::uint32_t;
  using Alg = Xxh32Alg;
  XXH32_state_t state;
  void reset(Seed seed) { XXH32_reset(&state, seed); }
  void update(const void* data, std::size_t size) { XXH32_update(&state, data, size); }
  Alg::Out digest() const { return XXH32_digest(&state); }
};

struct Stream64 {
  using Seed = std::uint64_t;
  using Alg = Xxh64Alg;
  XXH64_state_t state;
  void reset(Seed seed) { XXH64_reset(&state, seed); }
  void update(const void* data, std::size_t size) { XXH64_update(&state, data, size); }
  Alg::Out digest() const { return XXH64_digest(&state); }
};

struct Stream3 {
  using Seed = std::uint64_t;
  using Alg = Xxh3_64Alg;
  XXH3_state_t state;
  void reset(Seed seed) { hash::active->reset_seed(&state, seed); }
  void update(const void* data, std::size_t size) { hash::active->update(&state, data, size); }
  Alg::Out digest() const { return hash::active->digest(&state); }
};

// Zeroed: XXH3's seeded reset reads the seed field first.
template <class State>
State* new_zeroed() {
  void* memory = mi_malloc_aligned(sizeof(State), alignof(State));
  if (memory != nullptr) std::memset(memory, 0, sizeof(State));
  return static_cast<State*>(memory);
}

void finalize_state(napi_env, void* data, void*) { mi_free(data); }

template <class State>
napi_value construct(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value argv[1];
  napi_value self;
  if (napi_get_cb_info(env, info, &argc, argv, &self, nullptr) != napi_ok) return fail(env, "napi_get_cb_info");
  typename State::Seed seed = 0;
  if (argc > 0 && !read_seed(env, argv[0], &seed)) return fail(env, "bad seed");
  State* state = new_zeroed<State>();
  if (state == nullptr) return fail(env, "out of memory");
  state->reset(seed);
  if (napi_wrap(env, self, state, finalize_state, nullptr, nullptr) != napi_ok) {
    mi_free(state);
    return fail(env, "napi_wrap");
  }
  return self;
}

template <class State>
[[gnu::noinline]] napi_value update_string(napi_env env, State* state, napi_value value, napi_value self) {
  char stack[kStackSize];
  const void* data;
  std::size_t size;
  if (!read_string(env, value, stack, &data, &size)) return fail(env, "expected a Uint8Array or a string");
  state->update(data, size);
  return self;
}

template <class State>
napi_value update(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value argv[1];
  napi_value self;
  if (napi_get_cb_info(env, info, &argc, argv, &self, nullptr) != napi_ok) return fail(env, "napi_get_cb_info");
  void* state;
  if (napi_unwrap(env, self, &state) != napi_ok || state == nullptr) return fail(env, "napi_unwrap");
  const void* data;
  std::size_t size;
  if (!read_view(env, argv[0], &data, &size)) return update_string(env, static_cast<State*>(state), argv[0], self);
  static_cast<State*>(state)->update(data, size);
  return self;
}

template <class State>
napi_value digest(napi_env env, napi_callback_info info) {
  std::size_t argc = 0;
  napi_value self;
  if (napi_get_cb_info(env, info, &argc, nullptr, &self, nullptr) != napi_ok) return fail(env, "napi_get_cb_info");
  void* state;
  if (napi_unwrap(env, self, &state) != napi_ok || state == nullptr) return fail(env, "napi_unwrap");
  return State::Alg::make(env, static_cast<State*>(state)->digest());
}

// ---- Raw C timing: the same hashing code, looped in C ----

// steady_clock is clock_gettime(CLOCK_MONOTONIC) on Linux, read in the vDSO.
std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Opaque to the optimizer: the input may have changed, so every iteration
// hashes again, and every result is used.
inline void clobber(const void* p) { asm volatile("" : : "r"(p) : "memory"); }
inline void keep(std::uint64_t v) { asm volatile("" : : "r"(v)); }
inline void keep(hash::Hash128 v) { asm volatile("" : : "r"(v.low), "r"(v.high)); }

template <class Alg>
std::uint64_t time_one_shot(const void* data, std::size_t size, std::uint64_t iterations) {
  std::uint64_t start = now_ns();
  for (std::uint64_t i = 0; i < iterations; ++i) {
    clobber(data);
    keep(Alg::hash(data, size, 0));
  }
  return now_ns() - start;
}

template <class State>
std::uint64_t time_stream(const void* data, std::size_t size, std::size_t chunk, std::uint64_t iterations) {
  State* state = new_zeroed<State>();
  if (state == nullptr) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint64_t start = now_ns();
  for (std::uint64_t i = 0; i < iterations; ++i) {
    state->reset(0);
    for (std::size_t offset = 0; offset < size; offset += chunk) {
      clobber(bytes);
      state->update(bytes + offset, size - offset < chunk ? size - offset : chunk);
    }
    keep(state->digest());
  }
  std::uint64_t elapsed = now_ns() - start;
  mi_free(state);
  return elapsed;
}

bool read_count(napi_env env, napi_value value, std::uint64_t* out) {
  std::int64_t n = 0;
  if (napi_get_value_int64(env, value, &n) != napi_ok || n < 0) return false;
  *out = static_cast<std::uint64_t>(n);
  return true;
}

// raw.oneShot(algorithm, buffer, iterations) -> elapsed ns; algorithm is
// 0 XXH32, 1 XXH64, 2 XXH3-64, 3 XXH3-128.
napi_value raw_one_shot(napi_env env, napi_callback_info info) {
  std::size_t argc = 3;
  napi_value argv[3];
  std::uint32_t algorithm = 0;
  std::uint64_t iterations = 0;
  const void* data;
  std::size_t size;
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok || argc < 3 ||
      napi_get_value_uint32(env, argv[0], &algorithm) != napi_ok || !read_view(env, argv[1], &data, &size) ||
      !read_count(env, argv[2], &iterations)) {
    return fail(env, "expected (algorithm, Uint8Array, iterations)");
  }
  std::uint64_t elapsed = 0;
  switch (algorithm) {
    case 0:
      elapsed = time_one_shot<Xxh32Alg>(data, size, iterations);
      break;
    case 1:
      elapsed = time_one_shot<Xxh64Alg>(data, size, iterations);
      break;
    case 2:
      elapsed = time_one_shot<Xxh3_64Alg>(data, size, iterations);
      break;
    case 3:
      elapsed = time_one_shot<Xxh3_128Alg>(data, size, iterations);
      break;
    default:
      return fail(env, "unknown algorithm");
  }
  napi_value result;
  return napi_create_double(env, static_cast<double>(elapsed), &result) == napi_ok ? result : fail(env, "result");
}

// raw.stream(algorithm, buffer, chunk, iterations) -> elapsed ns; algorithm
// is 0 XXH32, 1 XXH64, 2 XXH3-64. Each iteration is reset, updates, digest.
napi_value raw_stream(napi_env env, napi_callback_info info) {
  std::size_t argc = 4;
  napi_value argv[4];
  std::uint32_t algorithm = 0;
  std::uint32_t chunk = 0;
  std::uint64_t iterations = 0;
  const void* data;
  std::size_t size;
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok || argc < 4 ||
      napi_get_value_uint32(env, argv[0], &algorithm) != napi_ok || !read_view(env, argv[1], &data, &size) ||
      napi_get_value_uint32(env, argv[2], &chunk) != napi_ok || chunk == 0 || !read_count(env, argv[3], &iterations)) {
    return fail(env, "expected (algorithm, Uint8Array, chunk > 0, iterations)");
  }
  std::uint64_t elapsed = 0;
  switch (algorithm) {
    case 0:
      elapsed = time_stream<Stream32>(data, size, chunk, iterations);
      break;
    case 1:
      elapsed = time_stream<Stream64>(data, size, chunk, iterations);
      break;
    case 2:
      elapsed = time_stream<Stream3>(data, size, chunk, iterations);
      break;
    default:
      return fail(env, "unknown algorithm");
  }
  if (elapsed == 0 && iterations > 0) return fail(env, "out of memory");
  napi_value result;
  return napi_create_double(env, static_cast<double>(elapsed), &result) == napi_ok ? result : fail(env, "result");
}

// ---- Exports ----

constexpr auto kMethod = static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);

napi_property_descriptor method(const char* name, napi_callback callback) {
  return {name, nullptr, callback, nullptr, nullptr, nullptr, kMethod, nullptr};
}

template <bool kHash, bool kCopy = false>
bool define_one_shots(napi_env env, napi_value target) {
  const napi_property_descriptor functions[] = {
      method("xxh32", one_shot<Xxh32Alg, kHash, kCopy>),
      method("xxh64", one_shot<Xxh64Alg, kHash, kCopy>),
      method("xxh3_64", one_shot<Xxh3_64Alg, kHash, kCopy>),
      method("xxh3_128", one_shot<Xxh3_128Alg, kHash, kCopy>),
  };
  return napi_define_properties(env, target, sizeof functions / sizeof functions[0], functions) == napi_ok;
}

template <class State>
bool define_class(napi_env env, napi_value target, const char* name) {
  const napi_property_descriptor methods[] = {method("update", update<State>), method("digest", digest<State>)};
  napi_value klass = nullptr;
  return napi_define_class(env, name, NAPI_AUTO_LENGTH, construct<State>, nullptr, 2, methods, &klass) == napi_ok &&
         napi_set_named_property(env, target, name, klass) == napi_ok;
}

napi_value new_object(napi_env env, napi_value exports, const char* name) {
  napi_value object = nullptr;
  if (napi_create_object(env, &object) != napi_ok) return nullptr;
  if (napi_set_named_property(env, exports, name, object) != napi_ok) return nullptr;
  return object;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  napi_value floor = new_object(env, exports, "floor");
  napi_value ceiling = new_object(env, exports, "ceiling");
  napi_value copy = new_object(env, exports, "copy");
  napi_value plain = new_object(env, exports, "plain");
  napi_value raw = new_object(env, exports, "raw");
  if (!floor || !ceiling || !copy || !plain || !raw) return fail(env, "cannot create the export objects");
  if (!define_one_shots<false>(env, floor) || !define_one_shots<true>(env, ceiling) ||
      !define_one_shots<true, true>(env, copy)) {
    return fail(env, "cannot define the one-shot functions");
  }
  if (!define_class<DummyState>(env, floor, "Hasher") || !define_class<Stream32>(env, ceiling, "Xxh32") ||
      !define_class<Stream64>(env, ceiling, "Xxh64") || !define_class<Stream3>(env, ceiling, "Xxh3") ||
      !plain_define(env, plain)) {
    return fail(env, "cannot define the classes");
  }
  const napi_property_descriptor raw_functions[] = {method("oneShot", raw_one_shot), method("stream", raw_stream)};
  napi_value name = nullptr;
  if (napi_define_properties(env, raw, 2, raw_functions) != napi_ok ||
      napi_create_string_utf8(env, hash::active_name, NAPI_AUTO_LENGTH, &name) != napi_ok ||
      napi_set_named_property(env, exports, "xxh3Path", name) != napi_ok) {
    return fail(env, "cannot define the raw functions");
  }
  return exports;
}
