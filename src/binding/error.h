// Failures are values: every fallible step returns a Result holding either
// its value or an Error, and only the JavaScript-facing boundary turns an
// Error into a thrown exception (throw_error).
#pragma once

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "binding/memory.h"

namespace xxh {

// Node-API statuses under their own numbers, plus Unknown for anything else.
enum class Status : std::uint32_t {
  Ok = 0,
  InvalidArg = 1,
  ObjectExpected = 2,
  StringExpected = 3,
  NameExpected = 4,
  FunctionExpected = 5,
  NumberExpected = 6,
  BooleanExpected = 7,
  ArrayExpected = 8,
  GenericFailure = 9,
  PendingException = 10,
  Cancelled = 11,
  EscapeCalledTwice = 12,
  HandleScopeMismatch = 13,
  CallbackScopeMismatch = 14,
  QueueFull = 15,
  Closing = 16,
  BigintExpected = 17,
  DateExpected = 18,
  ArrayBufferExpected = 19,
  DetachableArraybufferExpected = 20,
  WouldDeadlock = 21,
  NoExternalBuffersAllowed = 22,
  Unknown = 1024,
};

// Values 0..22 keep their number; every other value (negative ones read as
// unsigned) is Unknown.
Status status_from_napi(napi_status status);
// The `code` a thrown error carries, e.g. "InvalidArg".
const char* status_name(Status status);

struct Error {
  Status status;
  String reason;  // may be empty
};

// Text of an Error for fatal diagnostics: Error { status: "..", reason: ".." }.
String error_text(const Error& error);

// Decimal text of a number, for reasons that quote a size or a code.
String decimal(std::uint64_t value);

// Builds the reason from its parts only when needed.
template <class... Parts>
Error make_error(Status status, const Parts&... parts) {
  Error error{status, String()};
  (error.reason.append(parts), ...);
  return error;
}

// The one status check: nothing on napi_ok, otherwise the Error that call
// site reports, with the call's status mapped by status_from_napi.
template <class... Parts>
std::optional<Error> failed(napi_status status, const Parts&... parts) {
  if (status == napi_ok) return std::nullopt;
  return make_error(status_from_napi(status), parts...);
}

struct Unit {};

template <class T = Unit>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Precondition: ok().
  T& value() { return *std::get_if<0>(&v_); }
  // Precondition: !ok().
  Error take_error() { return std::move(*std::get_if<1>(&v_)); }

 private:
  std::variant<T, Error> v_;
};

// Throws `error` into JavaScript, or keeps an exception that is already
// pending in its place. Consumes the error.
void throw_error(napi_env env, Error error);

// Clears and returns the pending exception, or null when none is pending.
// A failure to ask is fatal: nothing could be reported any more.
napi_value take_pending_exception(napi_env env);

// For a Node-API call that returned napi_pending_exception: takes that
// exception and throws it again, so that the very same value reaches the
// caller. When it cannot be taken, Node leaves it pending, which serves alike.
void rethrow_reported_exception(napi_env env);

// For conditions the module cannot report to JavaScript: writes the message
// to standard error and aborts. No JavaScript runs afterwards.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The shape of every JavaScript-facing callback: the implementation returns
// a value or an Error; this boundary throws the Error and returns null.
template <Result<napi_value> (*Impl)(napi_env, napi_callback_info)>
napi_value js_callback(napi_env env, napi_callback_info info) {
  Result<napi_value> result = Impl(env, info);
  if (result) return result.value();
  throw_error(env, result.take_error());
  return nullptr;
}

}  // namespace xxh
