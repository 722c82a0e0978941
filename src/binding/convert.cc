#include "binding/convert.h"

namespace xxh {
namespace {

constexpr const char* kByteArrayName = "Uint8Array";

// Up to this size a string is encoded with one Node-API call into a buffer
// of its worst-case UTF-8 size; beyond it the exact size is asked for first
// so that a huge string never costs three times its length.
constexpr std::size_t kWorstCaseLimit = std::size_t{64} << 20;

// Each UTF-16 unit encodes to at most 3 UTF-8 bytes (a surrogate pair, two
// units, to 4; a lone surrogate to the 3 of U+FFFD).
constexpr std::size_t kMaxUtf8PerUnit = 3;
constexpr std::size_t kMaxUtf8PerChar = 4;

}  // namespace

namespace detail {

const std::uint8_t kNoBytes[1] = {0};

Error call_info_error(napi_status status) {
  return make_error(status_from_napi(status), "Failed to initialize napi function call.");
}

Error input_type_error(InputOrder order) {
  if (order == InputOrder::StringFirst) {
    return make_error(Status::InvalidArg, "Value is non of these types `String`, `", kByteArrayName, "`, ");
  }
  return make_error(Status::InvalidArg, "Value is non of these types `", kByteArrayName, "`, `String`, ");
}

Error element_type_error(napi_typedarray_type type) {
  return make_error(Status::InvalidArg, "Expected ", kByteArrayName, ", got ", decimal(type));
}

Error typedarray_info_error(int status) {
  return make_error(status_from_napi(static_cast<napi_status>(status)), "Get TypedArray info failed");
}

Error result_error(napi_status status, const char* reason) { return make_error(status_from_napi(status), reason); }

bool is_string(napi_env env, napi_value value) {
  napi_valuetype type = static_cast<napi_valuetype>(-1);
  return napi_typeof(env, value, &type) == napi_ok && type == napi_string;
}

// The string alternative's failure is never shown: read_hash_input replaces
// it with its own message, so it carries no Error.
std::optional<ByteView> read_utf8_string(napi_env env, napi_value value, StringScratch& scratch) {
  // Most strings are short: encode straight into the inline buffer. Node
  // writes whole characters only (at most 4 bytes each) and stops at the
  // first that does not fit, so with 4 bytes to spare the string was whole.
  std::size_t written = 0;
  if (napi_get_value_string_utf8(env, value, scratch.inline_buffer(), StringScratch::kInline, &written) != napi_ok) {
    return std::nullopt;
  }
  if (written + kMaxUtf8PerChar < StringScratch::kInline) {
    return ByteView{reinterpret_cast<const std::uint8_t*>(scratch.inline_buffer()), written};
  }

  std::size_t units = 0;
  if (napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) return std::nullopt;
  std::size_t capacity = units * kMaxUtf8PerUnit + 1;
  if (capacity > kWorstCaseLimit) {
    std::size_t exact = 0;
    if (napi_get_value_string_utf8(env, value, nullptr, 0, &exact) != napi_ok) return std::nullopt;
    capacity = exact + 1;
  }
  char* buffer = scratch.reserve(capacity);
  if (napi_get_value_string_utf8(env, value, buffer, capacity, &written) != napi_ok) return std::nullopt;
  return ByteView{reinterpret_cast<const std::uint8_t*>(buffer), written};
}

// Only asked once the conversion itself failed: whether the value was
// undefined or null after all, and otherwise its type for the message.
Result<std::optional<std::uint32_t>> u32_failure(napi_env env, napi_value value, napi_status status) {
  napi_valuetype type = napi_undefined;
  if (auto error = failed(napi_typeof(env, value, &type), "Failed to convert napi value into `optional uint32`")) {
    return std::move(*error);
  }
  if (type == napi_undefined || type == napi_null) return std::optional<std::uint32_t>();
  return make_error(status_from_napi(status), "Failed to convert napi value ", value_type_name(type), " into `uint32`");
}

Result<std::optional<BigIntValue>> bigint_failure(napi_env env, napi_value value, napi_status status) {
  napi_valuetype type = napi_undefined;
  if (auto error = failed(napi_typeof(env, value, &type), "Failed to convert napi value into `optional BigInt`")) {
    return std::move(*error);
  }
  if (type == napi_undefined || type == napi_null) return std::optional<BigIntValue>();
  return make_error(status_from_napi(status));
}

}  // namespace detail

char* StringScratch::reserve(std::size_t size) {
  if (size <= kInline) return inline_;
  mem_free(heap_);
  heap_ = static_cast<char*>(mem_alloc(size));
  return heap_;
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
    case napi_undefined:
      return "Undefined";
    case napi_null:
      return "Null";
    case napi_boolean:
      return "Boolean";
    case napi_number:
      return "Number";
    case napi_string:
      return "String";
    case napi_symbol:
      return "Symbol";
    case napi_object:
      return "Object";
    case napi_function:
      return "Function";
    case napi_external:
      return "External";
    case napi_bigint:
      return "BigInt";
  }
  return "Unknown";
}

}  // namespace xxh
