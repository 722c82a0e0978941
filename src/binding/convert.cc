#include "binding/convert.h"

#include <algorithm>

namespace xxh {
namespace {

constexpr const char* kByteArrayName = "Uint8Array";

// Each UTF-16 unit encodes to at most 3 UTF-8 bytes (a surrogate pair, two
// units, to 4; a lone surrogate to the 3 of U+FFFD).
constexpr std::size_t kMaxUtf8PerUnit = 3;

ByteView bytes_of(const char* buffer, std::size_t size) {
  return ByteView{reinterpret_cast<const std::uint8_t*>(buffer), size};
}

// Encodes the string into a buffer with `room` bytes and the tail: the
// number of bytes written, or nothing when Node-API fails. More than `room`
// means the string did not fit and was cut.
std::optional<std::size_t> encode(napi_env env, napi_value value, char* buffer, std::size_t room) {
  std::size_t written = 0;
  if (napi_get_value_string_utf8(env, value, buffer, room + kUtf8Tail, &written) != napi_ok) return std::nullopt;
  return written;
}

// UTF-16 units behind whole UTF-8 characters: one per lead byte, two for a
// four-byte sequence (a surrogate pair).
std::size_t units_of(const std::uint8_t* bytes, std::size_t size) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < size; ++i) units += ((bytes[i] & 0xC0) != 0x80) + (bytes[i] >= 0xF0);
  return units;
}

// Whether a string whose worst case is past the kept room likely fits it
// all the same, judged by how its first few KiB encode: most long strings
// are mostly one byte a unit, and those should not pay for sizing first.
bool likely_fits_kept_room(napi_env env, napi_value value, std::size_t units, char* stack) {
  if (units > StringScratch::kKeptRoom) return false;
  std::optional<std::size_t> written = encode(env, value, stack, kStackRoom);
  if (!written || *written == 0) return false;
  std::size_t sampled = units_of(reinterpret_cast<const std::uint8_t*>(stack), *written);
  // At most 2^26 units times 2^12 bytes: no overflow.
  return sampled != 0 && units * *written / sampled <= StringScratch::kKeptRoom;
}

}  // namespace

namespace detail {

const std::uint8_t kNoBytes[1] = {0};

BoxedError call_info_error(napi_status status) {
  return {box_error(make_error(status_from_napi(status), "Failed to initialize napi function call."))};
}

// "non" for "none": the module's error protocol gives this text; kept exactly, on purpose.
BoxedError input_type_error(InputOrder order) {
  if (order == InputOrder::StringFirst) {
    return {
        box_error(make_error(Status::InvalidArg, "Value is non of these types `String`, `", kByteArrayName, "`, "))};
  }
  return {box_error(make_error(Status::InvalidArg, "Value is non of these types `", kByteArrayName, "`, `String`, "))};
}

BoxedError element_type_error(napi_typedarray_type type) {
  return {box_error(make_error(Status::InvalidArg, "Expected ", kByteArrayName, ", got ", decimal(type)))};
}

BoxedError typedarray_info_error(int status) {
  return {box_error(make_error(status_from_napi(static_cast<napi_status>(status)), "Get TypedArray info failed"))};
}

BoxedError result_error(napi_status status, const char* reason) {
  return {box_error(make_error(status_from_napi(status), reason))};
}

// Each step either has the whole string or moves on; a step whose buffer
// is big enough for any string of this length never moves on, unless
// Node-API misreported that length. A string that the stack buffer would
// have held whole but for that goes straight to the last step.
Result<ByteView> read_long_string(napi_env env, napi_value value, std::size_t units, InputOrder order, char* stack,
                                  StringScratch& scratch) {
  std::size_t worst = units * kMaxUtf8PerUnit;
  if (worst > kStackRoom && (worst <= StringScratch::kKeptRoom || likely_fits_kept_room(env, value, units, stack))) {
    // Room for the worst case, or for a mostly one-byte string of this length.
    std::size_t room = std::min(worst, StringScratch::kKeptRoom);
    if (char* buffer = scratch.reserve(env, room)) {
      std::optional<std::size_t> written = encode(env, value, buffer, room);
      if (!written) return input_type_error(order);
      if (*written <= room) return bytes_of(buffer, *written);
    }
  }
  // Sized exactly: for strings past the kept room, or when memory is short.
  std::size_t exact = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &exact) != napi_ok) return input_type_error(order);
  char* buffer = scratch.reserve(env, exact);
  if (buffer == nullptr) {
    return make_error(Status::GenericFailure, "A string of ", decimal(exact), " bytes could not be copied");
  }
  std::optional<std::size_t> written = encode(env, value, buffer, exact);
  if (!written || *written > exact) return input_type_error(order);
  return bytes_of(buffer, *written);
}

// Only asked once the conversion itself failed: whether the value was
// undefined or null after all, and otherwise its type for the message.
BoxedError seed32_failure(napi_env env, napi_value value, napi_status status) {
  napi_valuetype type = napi_undefined;
  if (auto error = failed(napi_typeof(env, value, &type), "Failed to convert napi value into `optional uint32`")) {
    return {box_error(std::move(*error))};
  }
  if (type == napi_undefined || type == napi_null) return {nullptr};
  return {box_error(
      make_error(status_from_napi(status), "Failed to convert napi value ", value_type_name(type), " into `uint32`"))};
}

Result<std::uint32_t> read_seed32_number_only(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (auto error = failed(napi_typeof(env, value, &type), "Failed to convert napi value into `optional uint32`")) {
    return std::move(*error);
  }
  if (type != napi_number) return seed32_failure(env, value, napi_number_expected);
  std::uint32_t seed = 0;
  napi_status status = napi_get_value_uint32(env, value, &seed);
  if (status != napi_ok) return seed32_failure(env, value, status);
  return seed;
}

BoxedError seed64_failure(napi_env env, napi_value value, napi_status status) {
  napi_valuetype type = napi_undefined;
  if (auto error = failed(napi_typeof(env, value, &type), "Failed to convert napi value into `optional BigInt`")) {
    return {box_error(std::move(*error))};
  }
  if (type == napi_undefined || type == napi_null) return {nullptr};
  return {box_error(make_error(status_from_napi(status)))};
}

}  // namespace detail

Result<napi_value> make_undefined(napi_env env) {
  napi_value result = nullptr;
  if (auto error = failed(napi_get_undefined(env, &result), "Failed to create napi undefined value")) {
    return std::move(*error);
  }
  return result;
}

Result<napi_value> make_buffer_copy(napi_env env, const void* data, std::size_t size) {
  napi_value result = nullptr;
  if (auto error = failed(napi_create_buffer_copy(env, size, data, nullptr, &result), "Failed to create a Buffer")) {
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
