// Reading a callback's receiver and arguments, turning JavaScript values
// into hash inputs, seeds and secrets, and native results into JavaScript
// values. Each conversion gives its value or an Error.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "binding/error.h"

namespace xxh {

// The environment, `this` and the first N arguments; missing ones read as
// undefined, further ones are ignored.
template <std::size_t N>
struct CallbackArgs {
  napi_env env;
  napi_value this_arg;
  napi_value argv[N == 0 ? 1 : N];
};

template <std::size_t N>
Result<CallbackArgs<N>> get_callback_args(napi_env env, napi_callback_info info) {
  CallbackArgs<N> args{env, nullptr, {}};
  std::size_t argc = N;
  if (auto error = failed(napi_get_cb_info(env, info, &argc, args.argv, &args.this_arg, nullptr),
                          "Failed to initialize napi function call.")) {
    return std::move(*error);
  }
  return args;
}

// Bytes to hash, valid until the callback returns. `data` is never null.
struct ByteView {
  const std::uint8_t* data;
  std::size_t size;
};

// Owns the UTF-8 copy of a string input. Short strings are encoded into the
// inline buffer, so they cost no allocation; the destructor releases a heap
// copy on every path out of the callback.
class StringScratch {
 public:
  StringScratch() = default;
  StringScratch(const StringScratch&) = delete;
  StringScratch& operator=(const StringScratch&) = delete;
  ~StringScratch() { mem_free(heap_); }

  // Room for `size` bytes; valid until the next call or destruction.
  char* reserve(std::size_t size);

 private:
  static constexpr std::size_t kInline = 4096;
  char* heap_ = nullptr;
  char inline_[kInline];
};

enum class InputOrder { ByteArrayFirst, StringFirst };

// A string (hashed as its UTF-8 bytes, copied into `scratch`) or a
// Uint8Array (borrowed in place), tried in `order`.
Result<ByteView> read_hash_input(napi_env env, napi_value value, InputOrder order, StringScratch& scratch);

// The bytes of a Uint8Array view, borrowed in place.
Result<ByteView> read_uint8_array(napi_env env, napi_value value);

// A number seed; std::nullopt for undefined or null.
Result<std::optional<std::uint32_t>> read_optional_u32(napi_env env, napi_value value);

// What a seed needs of a BigInt: its sign and the lowest word of its magnitude.
struct BigIntValue {
  bool sign_bit;
  std::uint64_t low_word;
};

// A BigInt seed; std::nullopt for undefined or null.
Result<std::optional<BigIntValue>> read_optional_bigint(napi_env env, napi_value value);

// The magnitude modulo 2^64: sign and higher words are ignored.
inline std::uint64_t bigint_low_u64(const BigIntValue& big) { return big.low_word; }

// Seeds with their default: an absent seed is 0.
Result<std::uint32_t> read_seed32(napi_env env, napi_value value);
Result<std::uint64_t> read_seed64(napi_env env, napi_value value);

Result<napi_value> make_uint32(napi_env env, std::uint32_t value);
Result<napi_value> make_bigint_u64(napi_env env, std::uint64_t value);
Result<napi_value> make_bigint_u128(napi_env env, std::uint64_t low, std::uint64_t high);
Result<napi_value> make_undefined(napi_env env);

const char* value_type_name(napi_valuetype type);

}  // namespace xxh
