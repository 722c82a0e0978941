// Reading a callback's receiver and arguments, turning JavaScript values
// into hash inputs, seeds and secrets, and native results into JavaScript
// values. Each conversion gives its value or an Error.
//
// The success paths are inline and make as few Node-API calls as the value
// allows, since they run on every call; building an Error is out of line.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "binding/error.h"
#include "binding/string_scratch.h"

namespace xxh {

// The environment, `this` and the first N arguments. An argument the caller
// did not pass is a null handle: it reads as undefined (Node-API refuses it
// with napi_invalid_arg, as it refuses undefined where a value is needed),
// and optional arguments know it is absent without asking. Further
// arguments are ignored.
template <std::size_t N>
struct CallbackArgs {
  napi_env env;
  napi_value this_arg;
  napi_value argv[N == 0 ? 1 : N];
};

namespace detail {
Error call_info_error(napi_status status);
}  // namespace detail

template <std::size_t N>
inline Result<CallbackArgs<N>> get_callback_args(napi_env env, napi_callback_info info) {
  CallbackArgs<N> args{env, nullptr, {}};
  std::size_t argc = N;
  napi_status status = napi_get_cb_info(env, info, &argc, args.argv, &args.this_arg, nullptr);
  if (__builtin_expect(status != napi_ok, 0)) return detail::call_info_error(status);
  for (std::size_t i = argc; i < N; ++i) args.argv[i] = nullptr;
  return args;
}

// Bytes to hash, valid until the callback returns. `data` is never null.
struct ByteView {
  const std::uint8_t* data;
  std::size_t size;
};

enum class InputOrder { ByteArrayFirst, StringFirst };

// What a seed needs of a BigInt: its sign and the lowest word of its magnitude.
struct BigIntValue {
  bool sign_bit;
  std::uint64_t low_word;
};

namespace detail {

// Stands in for the data pointer of an empty input, which Node-API may
// report as null (an empty or detached buffer).
extern const std::uint8_t kNoBytes[1];

Error input_type_error(InputOrder order);
Error element_type_error(napi_typedarray_type type);
Error typedarray_info_error(int status);
// The bytes of a string of `units` UTF-16 units, encoded into `scratch`.
Result<ByteView> read_utf8_string(napi_env env, napi_value value, std::size_t units, InputOrder order,
                                  StringScratch& scratch);
// The conversion failed with `status`: absent for undefined or null, else the Error.
Result<std::optional<std::uint32_t>> u32_failure(napi_env env, napi_value value, napi_status status);
Result<std::optional<BigIntValue>> bigint_failure(napi_env env, napi_value value, napi_status status);
Error result_error(napi_status status, const char* reason);

// What napi_get_typedarray_info tells of `value`: its status (failing for
// anything but a typed array), the element type, and the view's bytes.
struct TypedArrayRead {
  // Held as a plain integer: a status outside the enumeration's values
  // (which only a misbehaving runtime returns) must still map to Unknown.
  int status;
  napi_typedarray_type type;
  ByteView bytes;
};

inline TypedArrayRead read_typed_array(napi_env env, napi_value value) {
  napi_typedarray_type type = napi_int8_array;
  std::size_t length = 0;
  void* data = nullptr;
  napi_value buffer = nullptr;
  std::size_t offset = 0;
  napi_status status = napi_get_typedarray_info(env, value, &type, &length, &data, &buffer, &offset);
  // A detached buffer reports length 0 with a null pointer; never use it.
  ByteView bytes = (length == 0 || data == nullptr) ? ByteView{kNoBytes, 0}
                                                    : ByteView{static_cast<const std::uint8_t*>(data), length};
  return {static_cast<int>(status), type, bytes};
}

}  // namespace detail

// The bytes of a Uint8Array view, borrowed in place.
inline Result<ByteView> read_uint8_array(napi_env env, napi_value value) {
  detail::TypedArrayRead read = detail::read_typed_array(env, value);
  if (__builtin_expect(read.status != napi_ok, 0)) return detail::typedarray_info_error(read.status);
  if (__builtin_expect(read.type != napi_uint8_array, 0)) return detail::element_type_error(read.type);
  return read.bytes;
}

// A string (hashed as its UTF-8 bytes, copied into `scratch`) or a
// Uint8Array (borrowed in place). Both orders accept the same values; `order`
// only decides the wording of the error for a value that is neither.
inline Result<ByteView> read_hash_input(napi_env env, napi_value value, InputOrder order, StringScratch& scratch) {
  // Each test is a call that fails for any other kind of value: a typed
  // array's info, then a string's length in UTF-16 units, which bounds its
  // UTF-8 size. A Uint8Array costs one call, and a string's test one more.
  detail::TypedArrayRead read = detail::read_typed_array(env, value);
  if (read.status == napi_ok) {
    if (read.type == napi_uint8_array) return read.bytes;
    return detail::input_type_error(order);
  }
  std::size_t units = 0;
  if (napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) return detail::input_type_error(order);
  return detail::read_utf8_string(env, value, units, order, scratch);
}

// A number seed; std::nullopt for undefined, null or a missing argument.
inline Result<std::optional<std::uint32_t>> read_optional_u32(napi_env env, napi_value value) {
  if (value == nullptr) return std::optional<std::uint32_t>();
  std::uint32_t result = 0;
  napi_status status = napi_get_value_uint32(env, value, &result);
  if (__builtin_expect(status != napi_ok, 0)) return detail::u32_failure(env, value, status);
  return std::optional<std::uint32_t>(result);
}

// A BigInt seed; std::nullopt for undefined, null or a missing argument.
inline Result<std::optional<BigIntValue>> read_optional_bigint(napi_env env, napi_value value) {
  if (value == nullptr) return std::optional<BigIntValue>();
  // One call into a one-word buffer gives the sign and the lowest word; 0n
  // reports no words and leaves the preset 0. A seed never needs more.
  int sign = 0;
  std::size_t count = 1;
  std::uint64_t low = 0;
  napi_status status = napi_get_value_bigint_words(env, value, &sign, &count, &low);
  if (__builtin_expect(status != napi_ok, 0)) return detail::bigint_failure(env, value, status);
  return std::optional<BigIntValue>(BigIntValue{sign == 1, low});
}

// The magnitude modulo 2^64: sign and higher words are ignored.
inline std::uint64_t bigint_low_u64(const BigIntValue& big) { return big.low_word; }

// Seeds with their default: an absent seed is 0.
inline Result<std::uint32_t> read_seed32(napi_env env, napi_value value) {
  Result<std::optional<std::uint32_t>> seed = read_optional_u32(env, value);
  if (!seed) return seed.take_error();
  return seed.value().value_or(0);
}

inline Result<std::uint64_t> read_seed64(napi_env env, napi_value value) {
  Result<std::optional<BigIntValue>> seed = read_optional_bigint(env, value);
  if (!seed) return seed.take_error();
  return seed.value() ? bigint_low_u64(*seed.value()) : std::uint64_t{0};
}

inline Result<napi_value> make_uint32(napi_env env, std::uint32_t value) {
  napi_value result = nullptr;
  napi_status status = napi_create_uint32(env, value, &result);
  if (__builtin_expect(status != napi_ok, 0)) {
    return detail::result_error(status, "Failed to convert `uint32` into napi value");
  }
  return result;
}

inline Result<napi_value> make_bigint_u64(napi_env env, std::uint64_t value) {
  napi_value result = nullptr;
  napi_status status = napi_create_bigint_uint64(env, value, &result);
  if (__builtin_expect(status != napi_ok, 0)) return detail::result_error(status, "");
  return result;
}

inline Result<napi_value> make_bigint_u128(napi_env env, std::uint64_t low, std::uint64_t high) {
  const std::uint64_t words[2] = {low, high};
  napi_value result = nullptr;
  napi_status status = napi_create_bigint_words(env, 0, 2, words, &result);
  if (__builtin_expect(status != napi_ok, 0)) return detail::result_error(status, "");
  return result;
}

Result<napi_value> make_undefined(napi_env env);

const char* value_type_name(napi_valuetype type);

}  // namespace xxh
