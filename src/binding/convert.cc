#include "binding/convert.h"

namespace xxh {
namespace {

// Stands in for the data pointer of an empty input, which Node-API may
// report as null (an empty or detached buffer).
const std::uint8_t kNoBytes[1] = {0};

constexpr const char* kByteArrayName = "Uint8Array";

// Up to this size a string is encoded with one Node-API call into a buffer
// of its worst-case UTF-8 size; beyond it the exact size is asked for first
// so that a huge string never costs three times its length.
constexpr std::size_t kWorstCaseLimit = std::size_t{64} << 20;

// Each UTF-16 unit encodes to at most 3 UTF-8 bytes (a surrogate pair, two
// units, to 4; a lone surrogate to the 3 of U+FFFD).
constexpr std::size_t kMaxUtf8PerUnit = 3;

bool is_string(napi_env env, napi_value value) {
  napi_valuetype type = static_cast<napi_valuetype>(-1);
  return napi_typeof(env, value, &type) == napi_ok && type == napi_string;
}

bool is_typed_array(napi_env env, napi_value value) {
  bool result = false;
  return napi_is_typedarray(env, value, &result) == napi_ok && result;
}

// The string alternative's failure is never shown: read_hash_input replaces
// it with its own message, so it carries no Error.
std::optional<ByteView> read_utf8_string(napi_env env, napi_value value, StringScratch& scratch) {
  std::size_t units = 0;
  if (napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) return std::nullopt;
  std::size_t capacity = units * kMaxUtf8PerUnit + 1;
  if (capacity > kWorstCaseLimit) {
    std::size_t exact = 0;
    if (napi_get_value_string_utf8(env, value, nullptr, 0, &exact) != napi_ok) return std::nullopt;
    capacity = exact + 1;
  }
  char* buffer = scratch.reserve(capacity);
  std::size_t written = 0;
  if (napi_get_value_string_utf8(env, value, buffer, capacity, &written) != napi_ok) return std::nullopt;
  return ByteView{reinterpret_cast<const std::uint8_t*>(buffer), written};
}

}  // namespace

char* StringScratch::reserve(std::size_t size) {
  if (size <= kInline) return inline_;
  mem_free(heap_);
  heap_ = static_cast<char*>(mem_alloc(size));
  return heap_;
}

Result<ByteView> read_uint8_array(napi_env env, napi_value value) {
  napi_typedarray_type type = napi_int8_array;
  std::size_t length = 0;
  void* data = nullptr;
  napi_value buffer = nullptr;
  std::size_t offset = 0;
  if (auto error = failed(napi_get_typedarray_info(env, value, &type, &length, &data, &buffer, &offset),
                          "Get TypedArray info failed")) {
    return std::move(*error);
  }
  if (type != napi_uint8_array) {
    return make_error(Status::InvalidArg, "Expected ", kByteArrayName, ", got ", decimal(type));
  }
  // A detached buffer reports length 0 with a null pointer; never use it.
  if (length == 0 || data == nullptr) return ByteView{kNoBytes, 0};
  return ByteView{static_cast<const std::uint8_t*>(data), length};
}

Result<ByteView> read_hash_input(napi_env env, napi_value value, InputOrder order, StringScratch& scratch) {
  auto try_string = [&]() -> std::optional<ByteView> {
    if (!is_string(env, value)) return std::nullopt;
    return read_utf8_string(env, value, scratch);
  };
  auto try_bytes = [&]() -> std::optional<ByteView> {
    if (!is_typed_array(env, value)) return std::nullopt;
    Result<ByteView> bytes = read_uint8_array(env, value);
    if (!bytes) return std::nullopt;
    return bytes.value();
  };

  if (order == InputOrder::StringFirst) {
    if (auto bytes = try_string()) return *bytes;
    if (auto bytes = try_bytes()) return *bytes;
    return make_error(Status::InvalidArg, "Value is non of these types `String`, `", kByteArrayName, "`, ");
  }
  if (auto bytes = try_bytes()) return *bytes;
  if (auto bytes = try_string()) return *bytes;
  return make_error(Status::InvalidArg, "Value is non of these types `", kByteArrayName, "`, `String`, ");
}

Result<std::optional<std::uint32_t>> read_optional_u32(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (auto error = failed(napi_typeof(env, value, &type), "Failed to convert napi value into `optional uint32`")) {
    return std::move(*error);
  }
  if (type == napi_undefined || type == napi_null) return std::optional<std::uint32_t>();

  std::uint32_t result = 0;
  napi_status status = napi_get_value_uint32(env, value, &result);
  if (status == napi_ok) return std::optional<std::uint32_t>(result);

  napi_valuetype received = napi_undefined;
  napi_status second = napi_typeof(env, value, &received);
  if (second != napi_ok) return make_error(status_from_napi(second));
  return make_error(status_from_napi(status), "Failed to convert napi value ", value_type_name(received),
                    " into `uint32`");
}

Result<std::optional<BigIntValue>> read_optional_bigint(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (auto error = failed(napi_typeof(env, value, &type), "Failed to convert napi value into `optional BigInt`")) {
    return std::move(*error);
  }
  if (type == napi_undefined || type == napi_null) return std::optional<BigIntValue>();

  // One call into a one-word buffer gives the sign and the lowest word; 0n
  // reports no words and leaves the preset 0. A seed never needs more.
  int sign = 0;
  std::size_t count = 1;
  std::uint64_t low = 0;
  if (auto error = failed(napi_get_value_bigint_words(env, value, &sign, &count, &low))) {
    return std::move(*error);
  }
  return std::optional<BigIntValue>(BigIntValue{sign == 1, low});
}

Result<std::uint32_t> read_seed32(napi_env env, napi_value value) {
  Result<std::optional<std::uint32_t>> seed = read_optional_u32(env, value);
  if (!seed) return seed.take_error();
  return seed.value().value_or(0);
}

Result<std::uint64_t> read_seed64(napi_env env, napi_value value) {
  Result<std::optional<BigIntValue>> seed = read_optional_bigint(env, value);
  if (!seed) return seed.take_error();
  return seed.value() ? bigint_low_u64(*seed.value()) : std::uint64_t{0};
}

Result<napi_value> make_uint32(napi_env env, std::uint32_t value) {
  napi_value result = nullptr;
  if (auto error = failed(napi_create_uint32(env, value, &result), "Failed to convert `uint32` into napi value")) {
    return std::move(*error);
  }
  return result;
}

Result<napi_value> make_bigint_u64(napi_env env, std::uint64_t value) {
  napi_value result = nullptr;
  if (auto error = failed(napi_create_bigint_uint64(env, value, &result))) return std::move(*error);
  return result;
}

Result<napi_value> make_bigint_u128(napi_env env, std::uint64_t low, std::uint64_t high) {
  const std::uint64_t words[2] = {low, high};
  napi_value result = nullptr;
  if (auto error = failed(napi_create_bigint_words(env, 0, 2, words, &result))) return std::move(*error);
  return result;
}

Result<napi_value> make_undefined(napi_env env) {
  napi_value result = nullptr;
  if (auto error = failed(napi_get_undefined(env, &result), "Failed to create napi undefined value")) {
    return std::move(*error);
  }
  return result;
}

const char* value_type_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined: return "Undefined";
    case napi_null: return "Null";
    case napi_boolean: return "Boolean";
    case napi_number: return "Number";
    case napi_string: return "String";
    case napi_symbol: return "Symbol";
    case napi_object: return "Object";
    case napi_function: return "Function";
    case napi_external: return "External";
    case napi_bigint: return "BigInt";
  }
  return "Unknown";
}

}  // namespace xxh
