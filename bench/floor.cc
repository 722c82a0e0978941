// The benchmark's reference add-on, to tell the module's own cost apart from
// what Node-API and hashing cost anyway:
//  - floor: reads the arguments and makes the result with the Node-API calls
//    a plain binding makes (a Buffer: napi_is_typedarray, then
//    napi_get_typedarray_info; a string: the two-call UTF-8 copy), but hashes
//    nothing. The module makes fewer: it reads a Buffer with one call, and a
//    short string with one call into a stack buffer;
//  - ceiling: the floor plus the module's own hashing code (hash.h, and the
//    per-instruction-set XXH3 code chosen by dispatch.cc);
//  - raw: that hashing code timed in C alone, no Node-API at all.
// Only the minimum is done on the fast path: a failed call throws a plain
// Error, which the benchmark never expects to see.
#include <mimalloc.h>
#include <node_api.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "xxhash/hash.h"

namespace {

namespace hash = xxh::hash;

napi_value fail(napi_env env, const char* what) {
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (!pending) napi_throw_error(env, nullptr, what);
  return nullptr;
}

#define BENCH_TRY(env, call)                        \
  do {                                              \
    if ((call) != napi_ok) return fail(env, #call); \
  } while (0)
#define BENCH_REQUIRE(env, cond, what)   \
  do {                                   \
    if (!(cond)) return fail(env, what); \
  } while (0)

// ---- Argument reading, as a plain binding does it ----

struct Bytes {
  const void* data;
  std::size_t size;
};

// The module substitutes this for the null pointer of an empty view.
const std::uint8_t kNoBytes[1] = {0};

bool read_buffer(napi_env env, napi_value value, Bytes* out) {
  bool is_typed_array = false;
  if (napi_is_typedarray(env, value, &is_typed_array) != napi_ok || !is_typed_array) return false;
  napi_typedarray_type type = napi_int8_array;
  std::size_t length = 0;
  void* data = nullptr;
  napi_value buffer = nullptr;
  std::size_t offset = 0;
  if (napi_get_typedarray_info(env, value, &type, &length, &data, &buffer, &offset) != napi_ok) return false;
  if (type != napi_uint8_array) return false;
  *out = (length == 0 || data == nullptr) ? Bytes{kNoBytes, 0} : Bytes{data, length};
  return true;
}

// The plain way to get a string's UTF-8: ask for the length, allocate,
// encode. The module is meant to beat this.
struct Utf8Copy {
  char* data = nullptr;
  std::size_t size = 0;
  Utf8Copy() = default;
  Utf8Copy(const Utf8Copy&) = delete;
  Utf8Copy& operator=(const Utf8Copy&) = delete;
  ~Utf8Copy() { mi_free(data); }
};

bool read_string(napi_env env, napi_value value, Utf8Copy* out) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok || type != napi_string) return false;
  std::size_t length = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) return false;
  out->data = static_cast<char*>(mi_malloc(length + 1));
  if (out->data == nullptr) return false;
  return napi_get_value_string_utf8(env, value, out->data, length + 1, &out->size) == napi_ok;
}

bool is_absent(napi_env env, napi_value value, bool* absent) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return false;
  *absent = type == napi_undefined || type == napi_null;
  return true;
}

bool read_seed(napi_env env, napi_value value, std::uint32_t* seed) {
  bool absent = false;
  if (!is_absent(env, value, &absent)) return false;
  *seed = 0;
  return absent || napi_get_value_uint32(env, value, seed) == napi_ok;
}

// The plain two calls: the word count first, then the words.
bool read_seed(napi_env env, napi_value value, std::uint64_t* seed) {
  bool absent = false;
  if (!is_absent(env, value, &absent)) return false;
  *seed = 0;
  if (absent) return true;
  std::size_t count = 0;
  if (napi_get_value_bigint_words(env, value, nullptr, &count, nullptr) != napi_ok) return false;
  std::uint64_t local[4];
  std::uint64_t* words = count <= 4 ? local : static_cast<std::uint64_t*>(mi_malloc(count * sizeof(std::uint64_t)));
  if (words == nullptr) return false;
  int sign = 0;
  bool ok = napi_get_value_bigint_words(env, value, &sign, &count, words) == napi_ok;
  if (ok && count > 0) *seed = words[0];
  if (words != local) mi_free(words);
  return ok;
}

// ---- The algorithms, with the result type the module gives each ----

// The floor's results are constants of the JavaScript type a real hash has
// (a number, a one-word BigInt, a two-word BigInt), so that making them costs
// what making a hash costs. Hashing is never inlined: the ceiling and the raw
// C loops run the very same machine code.
struct Xxh32Alg {
  using Seed = std::uint32_t;
  using Out = std::uint32_t;
  static constexpr Out kFloor = 0x1E3779B1u;  // a small integer: the cheapest uint32 result
  [[gnu::noinline]] static Out hash(const void* data, std::size_t size, Seed seed) {
    return hash::xxh32(data, size, seed);
  }
  static napi_status make(napi_env env, Out value, napi_value* result) {
    return napi_create_uint32(env, value, result);
  }
};

struct Xxh64Alg {
  using Seed = std::uint64_t;
  using Out = std::uint64_t;
  static constexpr Out kFloor = 0x9E3779B97F4A7C15u;
  [[gnu::noinline]] static Out hash(const void* data, std::size_t size, Seed seed) {
    return hash::xxh64(data, size, seed);
  }
  static napi_status make(napi_env env, Out value, napi_value* result) {
    return napi_create_bigint_uint64(env, value, result);
  }
};

struct Xxh3_64Alg {
  using Seed = std::uint64_t;
  using Out = std::uint64_t;
  static constexpr Out kFloor = 0x9E3779B97F4A7C15u;
  [[gnu::noinline]] static Out hash(const void* data, std::size_t size, Seed seed) {
    return hash::xxh3_64_seed(data, size, seed);
  }
  static napi_status make(napi_env env, Out value, napi_value* result) {
    return napi_create_bigint_uint64(env, value, result);
  }
};

struct Xxh3_128Alg {
  using Seed = std::uint64_t;
  using Out = hash::Hash128;
  static constexpr Out kFloor = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu};
  [[gnu::noinline]] static Out hash(const void* data, std::size_t size, Seed seed) {
    return hash::xxh3_128_seed(data, size, seed);
  }
  static napi_status make(napi_env env, Out value, napi_value* result) {
    const std::uint64_t words[2] = {value.low, value.high};
    return napi_create_bigint_words(env, 0, 2, words, result);
  }
};

// ---- One-shot functions: (input, seed?) ----

enum class Input { Buffer, String };

template <class Alg, bool kHash, Input kInput>
napi_value one_shot(napi_env env, napi_callback_info info) {
  std::size_t argc = 2;
  napi_value argv[2] = {nullptr, nullptr};
  napi_value self = nullptr;
  BENCH_TRY(env, napi_get_cb_info(env, info, &argc, argv, &self, nullptr));
  typename Alg::Out out = Alg::kFloor;
  typename Alg::Seed seed = 0;
  // Input first, then seed: the module's order.
  if constexpr (kInput == Input::Buffer) {
    Bytes bytes{};
    BENCH_REQUIRE(env, read_buffer(env, argv[0], &bytes), "expected a Uint8Array");
    BENCH_REQUIRE(env, read_seed(env, argv[1], &seed), "bad seed");
    if constexpr (kHash) out = Alg::hash(bytes.data, bytes.size, seed);
  } else {
    Utf8Copy text;
    BENCH_REQUIRE(env, read_string(env, argv[0], &text), "expected a string");
    BENCH_REQUIRE(env, read_seed(env, argv[1], &seed), "bad seed");
    if constexpr (kHash) out = Alg::hash(text.data, text.size, seed);
  }
  napi_value result = nullptr;
  BENCH_TRY(env, Alg::make(env, out, &result));
  return result;
}

// ---- Streaming states: the floor's dummy and the ceiling's real ones ----

struct DummyState {
  std::uint64_t unused;
};

struct Stream32 {
  using Seed = std::uint32_t;
  using Alg = Xxh32Alg;
  XXH32_state_t state;
  void reset(Seed seed) { XXH32_reset(&state, seed); }
  [[gnu::noinline]] void update(const void* data, std::size_t size) { XXH32_update(&state, data, size); }
  Alg::Out digest() const { return XXH32_digest(&state); }
};

struct Stream64 {
  using Seed = std::uint64_t;
  using Alg = Xxh64Alg;
  XXH64_state_t state;
  void reset(Seed seed) { XXH64_reset(&state, seed); }
  [[gnu::noinline]] void update(const void* data, std::size_t size) { XXH64_update(&state, data, size); }
  Alg::Out digest() const { return XXH64_digest(&state); }
};

struct Stream3 {
  using Seed = std::uint64_t;
  using Alg = Xxh3_64Alg;
  XXH3_state_t state;
  void reset(Seed seed) { hash::active->reset_seed(&state, seed); }
  [[gnu::noinline]] void update(const void* data, std::size_t size) { hash::active->update(&state, data, size); }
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

napi_value floor_construct(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value argv[1] = {nullptr};
  napi_value self = nullptr;
  BENCH_TRY(env, napi_get_cb_info(env, info, &argc, argv, &self, nullptr));
  std::uint64_t seed = 0;
  BENCH_REQUIRE(env, read_seed(env, argv[0], &seed), "bad seed");
  DummyState* state = new_zeroed<DummyState>();
  BENCH_REQUIRE(env, state != nullptr, "out of memory");
  if (napi_wrap(env, self, state, finalize_state, nullptr, nullptr) != napi_ok) {
    mi_free(state);
    return fail(env, "napi_wrap");
  }
  return self;
}

template <class State>
napi_value ceiling_construct(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value argv[1] = {nullptr};
  napi_value self = nullptr;
  BENCH_TRY(env, napi_get_cb_info(env, info, &argc, argv, &self, nullptr));
  typename State::Seed seed = 0;
  BENCH_REQUIRE(env, read_seed(env, argv[0], &seed), "bad seed");
  State* state = new_zeroed<State>();
  BENCH_REQUIRE(env, state != nullptr, "out of memory");
  state->reset(seed);
  if (napi_wrap(env, self, state, finalize_state, nullptr, nullptr) != napi_ok) {
    mi_free(state);
    return fail(env, "napi_wrap");
  }
  return self;
}

// update(buffer) returns `this`, as the module's does.
template <class State, bool kHash>
napi_value update(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value argv[1] = {nullptr};
  napi_value self = nullptr;
  BENCH_TRY(env, napi_get_cb_info(env, info, &argc, argv, &self, nullptr));
  void* data = nullptr;
  BENCH_TRY(env, napi_unwrap(env, self, &data));
  BENCH_REQUIRE(env, data != nullptr, "no state");
  Bytes bytes{};
  BENCH_REQUIRE(env, read_buffer(env, argv[0], &bytes), "expected a Uint8Array");
  if constexpr (kHash) static_cast<State*>(data)->update(bytes.data, bytes.size);
  return self;
}

template <class State, bool kHash>
napi_value digest(napi_env env, napi_callback_info info) {
  std::size_t argc = 0;
  napi_value self = nullptr;
  BENCH_TRY(env, napi_get_cb_info(env, info, &argc, nullptr, &self, nullptr));
  void* data = nullptr;
  BENCH_TRY(env, napi_unwrap(env, self, &data));
  BENCH_REQUIRE(env, data != nullptr, "no state");
  typename State::Alg::Out out = State::Alg::kFloor;
  if constexpr (kHash) out = static_cast<State*>(data)->digest();
  napi_value result = nullptr;
  BENCH_TRY(env, State::Alg::make(env, out, &result));
  return result;
}

// The floor class: a dummy state, and digest's result shaped like XXH64's.
struct FloorState {
  using Alg = Xxh64Alg;
};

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
  napi_value argv[3] = {nullptr, nullptr, nullptr};
  BENCH_TRY(env, napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr));
  std::uint32_t algorithm = 0;
  std::uint64_t iterations = 0;
  Bytes bytes{};
  BENCH_TRY(env, napi_get_value_uint32(env, argv[0], &algorithm));
  BENCH_REQUIRE(env, read_buffer(env, argv[1], &bytes), "expected a Uint8Array");
  BENCH_REQUIRE(env, read_count(env, argv[2], &iterations), "bad iteration count");
  std::uint64_t elapsed = 0;
  switch (algorithm) {
    case 0:
      elapsed = time_one_shot<Xxh32Alg>(bytes.data, bytes.size, iterations);
      break;
    case 1:
      elapsed = time_one_shot<Xxh64Alg>(bytes.data, bytes.size, iterations);
      break;
    case 2:
      elapsed = time_one_shot<Xxh3_64Alg>(bytes.data, bytes.size, iterations);
      break;
    case 3:
      elapsed = time_one_shot<Xxh3_128Alg>(bytes.data, bytes.size, iterations);
      break;
    default:
      return fail(env, "unknown algorithm");
  }
  napi_value result = nullptr;
  BENCH_TRY(env, napi_create_double(env, static_cast<double>(elapsed), &result));
  return result;
}

// raw.stream(algorithm, buffer, chunk, iterations) -> elapsed ns; algorithm
// is 0 XXH32, 1 XXH64, 2 XXH3-64. Each iteration is reset, updates, digest.
napi_value raw_stream(napi_env env, napi_callback_info info) {
  std::size_t argc = 4;
  napi_value argv[4] = {nullptr, nullptr, nullptr, nullptr};
  BENCH_TRY(env, napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr));
  std::uint32_t algorithm = 0;
  std::uint32_t chunk = 0;
  std::uint64_t iterations = 0;
  Bytes bytes{};
  BENCH_TRY(env, napi_get_value_uint32(env, argv[0], &algorithm));
  BENCH_REQUIRE(env, read_buffer(env, argv[1], &bytes), "expected a Uint8Array");
  BENCH_TRY(env, napi_get_value_uint32(env, argv[2], &chunk));
  BENCH_REQUIRE(env, chunk > 0, "chunk must be positive");
  BENCH_REQUIRE(env, read_count(env, argv[3], &iterations), "bad iteration count");
  std::uint64_t elapsed = 0;
  switch (algorithm) {
    case 0:
      elapsed = time_stream<Stream32>(bytes.data, bytes.size, chunk, iterations);
      break;
    case 1:
      elapsed = time_stream<Stream64>(bytes.data, bytes.size, chunk, iterations);
      break;
    case 2:
      elapsed = time_stream<Stream3>(bytes.data, bytes.size, chunk, iterations);
      break;
    default:
      return fail(env, "unknown algorithm");
  }
  BENCH_REQUIRE(env, elapsed > 0 || iterations == 0, "out of memory");
  napi_value result = nullptr;
  BENCH_TRY(env, napi_create_double(env, static_cast<double>(elapsed), &result));
  return result;
}

// ---- Exports ----

constexpr auto kMethod = static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);

napi_property_descriptor method(const char* name, napi_callback callback) {
  return {name, nullptr, callback, nullptr, nullptr, nullptr, kMethod, nullptr};
}

template <bool kHash>
bool define_one_shots(napi_env env, napi_value target) {
  const napi_property_descriptor functions[] = {
      method("xxh32", one_shot<Xxh32Alg, kHash, Input::Buffer>),
      method("xxh64", one_shot<Xxh64Alg, kHash, Input::Buffer>),
      method("xxh3_64", one_shot<Xxh3_64Alg, kHash, Input::Buffer>),
      method("xxh3_128", one_shot<Xxh3_128Alg, kHash, Input::Buffer>),
      method("xxh32String", one_shot<Xxh32Alg, kHash, Input::String>),
      method("xxh64String", one_shot<Xxh64Alg, kHash, Input::String>),
      method("xxh3_64String", one_shot<Xxh3_64Alg, kHash, Input::String>),
      method("xxh3_128String", one_shot<Xxh3_128Alg, kHash, Input::String>),
  };
  return napi_define_properties(env, target, sizeof functions / sizeof functions[0], functions) == napi_ok;
}

bool define_class(napi_env env, napi_value target, const char* name, napi_callback constructor,
                  napi_callback update_method, napi_callback digest_method) {
  const napi_property_descriptor methods[] = {method("update", update_method), method("digest", digest_method)};
  napi_value klass = nullptr;
  return napi_define_class(env, name, NAPI_AUTO_LENGTH, constructor, nullptr, 2, methods, &klass) == napi_ok &&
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
  napi_value raw = new_object(env, exports, "raw");
  BENCH_REQUIRE(env, floor && ceiling && raw, "cannot create the export objects");
  BENCH_REQUIRE(env, define_one_shots<false>(env, floor), "cannot define the floor functions");
  BENCH_REQUIRE(env, define_one_shots<true>(env, ceiling), "cannot define the ceiling functions");
  bool classes =
      define_class(env, floor, "Hasher", floor_construct, update<FloorState, false>, digest<FloorState, false>) &&
      define_class(env, ceiling, "Xxh32", ceiling_construct<Stream32>, update<Stream32, true>,
                   digest<Stream32, true>) &&
      define_class(env, ceiling, "Xxh64", ceiling_construct<Stream64>, update<Stream64, true>,
                   digest<Stream64, true>) &&
      define_class(env, ceiling, "Xxh3", ceiling_construct<Stream3>, update<Stream3, true>, digest<Stream3, true>);
  BENCH_REQUIRE(env, classes, "cannot define the classes");
  const napi_property_descriptor raw_functions[] = {method("oneShot", raw_one_shot), method("stream", raw_stream)};
  BENCH_TRY(env, napi_define_properties(env, raw, 2, raw_functions));
  napi_value name = nullptr;
  BENCH_TRY(env, napi_create_string_utf8(env, hash::active_name, NAPI_AUTO_LENGTH, &name));
  BENCH_TRY(env, napi_set_named_property(env, exports, "xxh3Path", name));
  return exports;
}
