// Reading a callback's receiver and arguments, turning JavaScript values
// into hash inputs, seeds and secrets, and native results into JavaScript
// values. Each conversion gives its value or an Error.
//
// The success paths are inline and make as few Node-API calls as the value
// allows, since they run on every call: they are forced inline, so that a
// callback's success path is one function. Building an Error is out of line.
// What the compiler made of each of these choices is in bench/README.md
// ("What the code's shape is for").
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "binding/error.h"
#include "binding/quirks.h"
#include "binding/string_scratch.h"

#define XXH_HOT_INLINE [[gnu::always_inline]] inline
// For a lambda on the success path, after its parameter list.
#define XXH_HOT_LAMBDA __attribute__((always_inline))

namespace xxh {

// `this` and the first N arguments; further arguments are ignored. `argv`
// holds what Node-API gives: undefined for an argument the caller did not
// pass, which a required argument refuses as it refuses undefined. For an
// optional one, `optional(i)` gives a null handle instead, so that it is
// known to be absent without asking Node-API.
template <std::size_t N>
struct CallbackArgs {
  napi_value this_arg;  // null when not asked for
  std::size_t argc;     // as passed, perhaps more than N
  napi_value argv[N == 0 ? 1 : N];

  napi_value optional(std::size_t i) const { return i < argc ? argv[i] : nullptr; }
};

// Whether a callback needs `this`: a function that does not use it leaves
// it unread.
enum class Receiver { Read, Unused };

namespace detail {
// The Errors of the steps on the success path come boxed, as one pointer
// (null for none), which joins the success path's value as it is.
[[gnu::cold]] BoxedError call_info_error(napi_status status);
}  // namespace detail

// Fills `args` where the callback keeps it: read where Node-API wrote them,
// the arguments are never copied.
template <std::size_t N>
XXH_HOT_INLINE Result<Unit> read_callback_args(napi_env env, napi_callback_info info, CallbackArgs<N>& args,
                                               Receiver receiver = Receiver::Read) {
  args.this_arg = nullptr;
  args.argc = N;
  // Null handles, should a runtime claim success without writing them.
  for (napi_value& arg : args.argv) arg = nullptr;
  napi_status status = napi_get_cb_info(env, info, &args.argc, N == 0 ? nullptr : args.argv,
                                        receiver == Receiver::Read ? &args.this_arg : nullptr, nullptr);
  if (__builtin_expect(status != napi_ok, 0)) return detail::call_info_error(status);
  return Unit{};
}

// Bytes to hash, valid until the callback returns. `data` is never null.
struct ByteView {
  const std::uint8_t* data;
  std::size_t size;
};

enum class InputOrder { ByteArrayFirst, StringFirst };

namespace detail {

// Stands in for the data pointer of an empty input, which Node-API may
// report as null (an empty or detached buffer).
extern const std::uint8_t kNoBytes[1];

[[gnu::cold]] BoxedError input_type_error(InputOrder order);
[[gnu::cold]] BoxedError element_type_error(napi_typedarray_type type);
[[gnu::cold]] BoxedError typedarray_info_error(int status);
// The UTF-8 of a string of `units` UTF-16 units that the stack buffer does
// not hold, in `scratch`; `stack` (kStackSize bytes) serves to sample it.
Result<ByteView> read_long_string(napi_env env, napi_value value, std::size_t units, InputOrder order, char* stack,
                                  StringScratch& scratch);
// A seed's conversion failed with `status`: no error for undefined or null
// (an absent seed, read as 0), else the Error.
[[gnu::cold]] BoxedError seed32_failure(napi_env env, napi_value value, napi_status status);
[[gnu::cold]] BoxedError seed64_failure(napi_env env, napi_value value, napi_status status);
// read_seed32 under a runtime whose napi_get_value_uint32 converts any value:
// the type is asked first, so that only a number is converted.
[[gnu::cold]] Result<std::uint32_t> read_seed32_number_only(napi_env env, napi_value value);
[[gnu::cold]] BoxedError result_error(napi_status status, const char* reason);

// A view's bytes as napi_get_typedarray_info gave them. An empty view may
// come with a null pointer (a detached buffer does); never use it.
XXH_HOT_INLINE ByteView view_bytes(const void* data, std::size_t length) {
  return ByteView{length == 0 ? kNoBytes : static_cast<const std::uint8_t*>(data), length};
}

// napi_get_typedarray_info, asking only for what is used: the view's
// ArrayBuffer handle and its offset cost Node-API work of their own. The
// type is preset, so that a call that claims success without writing it
// reads as an Int8Array; length and data are used only for a Uint8Array.
XXH_HOT_INLINE napi_status typedarray_info(napi_env env, napi_value value, napi_typedarray_type* type,
                                           std::size_t* length, void** data) {
  *type = napi_int8_array;
  return napi_get_typedarray_info(env, value, type, length, data, nullptr, nullptr);
}

template <class Use>
using UseResult = decltype(std::declval<Use&>()(ByteView{}));

template <class Use>
[[gnu::noinline]] auto with_long_string(napi_env env, napi_value value, std::size_t units, InputOrder order,
                                        char* stack, Use& use) {
  StringScratch scratch;
  Result<ByteView> bytes = read_long_string(env, value, units, order, stack, scratch);
  return (bytes ? use(bytes.value()) : UseResult<Use>(bytes.take_error())).into_parts();
}

// with_hash_input for anything but a Uint8Array: a string, or the input
// Error. Out of line, with the string's stack buffer. `use` comes by value
// (a callback's lambda holds a few handles and pointers) and the result goes
// back in parts, so that the Uint8Array path keeps nothing for this call's
// sake.
//
// A string's test is its length in UTF-16 units, which bounds its UTF-8
// size: one of up to kStackUnits is encoded in one call into the stack
// buffer; a longer one goes on out of line, to a StringScratch.
template <InputOrder order, class Use>
[[gnu::noinline]] auto with_other_input(napi_env env, napi_value value, int typedarray_status, Use use) {
  // A typed array of another element type is neither input type.
  if (typedarray_status == napi_ok) return UseResult<Use>(input_type_error(order)).into_parts();
  std::size_t units = 0;
  if (napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) {
    return UseResult<Use>(input_type_error(order)).into_parts();
  }
  char stack[kStackSize];
  if (__builtin_expect(units <= kStackUnits, 1)) {
    std::size_t written = 0;
    if (napi_get_value_string_utf8(env, value, stack, kStackSize, &written) != napi_ok) {
      return UseResult<Use>(input_type_error(order)).into_parts();
    }
    if (__builtin_expect(written <= kStackRoom, 1)) {
      return use(ByteView{reinterpret_cast<const std::uint8_t*>(stack), written}).into_parts();
    }
  }
  return with_long_string(env, value, units, order, stack, use);
}

}  // namespace detail

// The bytes of a Uint8Array view, borrowed in place.
XXH_HOT_INLINE Result<ByteView> read_uint8_array(napi_env env, napi_value value) {
  napi_typedarray_type type;
  std::size_t length;
  void* data;
  napi_status status = detail::typedarray_info(env, value, &type, &length, &data);
  // A status outside the enumeration's values (which only a misbehaving
  // runtime returns) must still map to Unknown: passed on as an integer.
  if (__builtin_expect(status != napi_ok, 0)) return detail::typedarray_info_error(static_cast<int>(status));
  if (__builtin_expect(type != napi_uint8_array, 0)) return detail::element_type_error(type);
  return detail::view_bytes(data, length);
}

// Gives `use` the bytes of a hash input and returns what it returns: a
// Uint8Array's bytes borrowed in place, or a string's UTF-8, encoded for this
// call; the bytes are valid while `use` runs. Both orders accept the same
// values; `order` only decides the wording of the error for a value that is
// neither, which is returned without calling `use`.
//
// The test for each type is a call that fails for any other kind of value:
// a typed array's info first, so that a Uint8Array costs one call, then the
// string's own (detail::with_other_input). Anything but a Uint8Array goes
// out of line, so that a Uint8Array never sets up a string's stack buffer.
template <InputOrder order, class Use>
XXH_HOT_INLINE detail::UseResult<Use> with_hash_input(napi_env env, napi_value value, Use&& use) {
  // Status and type stay apart, not in one struct (bench/README.md: why).
  napi_typedarray_type type;
  std::size_t length;
  void* data;
  napi_status status = detail::typedarray_info(env, value, &type, &length, &data);
  if (__builtin_expect(status == napi_ok && type == napi_uint8_array, 1)) return use(detail::view_bytes(data, length));
  return detail::UseResult<Use>(detail::with_other_input<order>(env, value, status, use));
}

// Seeds, 0 when absent: for undefined, null or a missing argument. The
// conversion comes first; only when it fails is the value's type asked
// (except where the runtime's conversion takes any value).
XXH_HOT_INLINE Result<std::uint32_t> read_seed32(napi_env env, napi_value value) {
  if (value == nullptr) return std::uint32_t{0};
  if (__builtin_expect(quirks.uint32_converts_any_value, 0)) return detail::read_seed32_number_only(env, value);
  std::uint32_t seed = 0;
  napi_status status = napi_get_value_uint32(env, value, &seed);
  if (__builtin_expect(status != napi_ok, 0)) return detail::seed32_failure(env, value, status);
  return seed;
}

// A BigInt's magnitude modulo 2^64: sign and higher words are ignored. One
// call into a one-word buffer gives the lowest word; 0n reports no words and
// leaves the preset 0. A seed never needs more.
XXH_HOT_INLINE Result<std::uint64_t> read_seed64(napi_env env, napi_value value) {
  if (value == nullptr) return std::uint64_t{0};
  int sign = 0;
  std::size_t count = 1;
  std::uint64_t low = 0;
  napi_status status = napi_get_value_bigint_words(env, value, &sign, &count, &low);
  if (__builtin_expect(status != napi_ok, 0)) return detail::seed64_failure(env, value, status);
  return low;
}

// The status check of a call that makes a result on the success path:
// `result` on napi_ok, else the Error with `reason`, built out of line.
XXH_HOT_INLINE Result<napi_value> made(napi_status status, napi_value result, const char* reason) {
  if (__builtin_expect(status != napi_ok, 0)) return detail::result_error(status, reason);
  return result;
}

XXH_HOT_INLINE Result<napi_value> make_uint32(napi_env env, std::uint32_t value) {
  napi_value result = nullptr;
  napi_status status = napi_create_uint32(env, value, &result);
  return made(status, result, "Failed to convert `uint32` into napi value");
}

XXH_HOT_INLINE Result<napi_value> make_bigint_u64(napi_env env, std::uint64_t value) {
  napi_value result = nullptr;
  napi_status status = napi_create_bigint_uint64(env, value, &result);
  return made(status, result, "");
}

XXH_HOT_INLINE Result<napi_value> make_bigint_u128(napi_env env, std::uint64_t low, std::uint64_t high) {
  const std::uint64_t words[2] = {low, high};
  napi_value result = nullptr;
  napi_status status = napi_create_bigint_words(env, 0, 2, words, &result);
  return made(status, result, "");
}

Result<napi_value> make_undefined(napi_env env);

// A new Buffer holding a copy of `size` bytes.
Result<napi_value> make_buffer_copy(napi_env env, const void* data, std::size_t size);

const char* value_type_name(napi_valuetype type);

}  // namespace xxh
