// Failures are values: every fallible step returns a Result holding either
// its value or an Error, and only the JavaScript-facing boundary turns an
// Error into a thrown exception (throw_error).
#pragma once

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <utility>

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

// The status check of a fallible Node-API call: nothing on napi_ok,
// otherwise the Error that call site reports, with the call's status mapped
// by status_from_napi. The success paths' own checks (binding/convert.h,
// and the unwrap in hashers/wrap.h) test the status inline and build the
// same Error out of line. A status read as a fact rather than reported (the
// runtime probes of binding/quirks.cc, a look-up that may find nothing, a
// step whose failure leaves nothing to report) is tested where it is made.
template <class... Parts>
std::optional<Error> failed(napi_status status, const Parts&... parts) {
  if (status == napi_ok) return std::nullopt;
  return make_error(status_from_napi(status), parts...);
}

struct Unit {};

namespace detail {
// A failed Result's Error lives on the heap, so that a Result is its value
// and one pointer: on the success path, one test of that pointer, and
// nothing to destroy.
[[gnu::cold]] Error* box_error(Error&& error);
[[gnu::cold]] void drop_error(Error* error);

// What an out-of-line step gives back, as one pointer: an Error already
// boxed, or null for "no error".
struct BoxedError {
  Error* error;
};

// A Result taken apart, so that a function kept out of line returns it as
// two plain values.
template <class T>
struct ResultParts {
  T value;
  Error* error;
};

// A failed Result's Error on its way out: into the caller's Result, which
// takes over the box as it is, or out as an Error value.
class [[nodiscard]] TakenError {
 public:
  explicit TakenError(Error* error) : error_(error) {}
  TakenError(TakenError&& other) noexcept : error_(other.error_) { other.error_ = nullptr; }
  TakenError& operator=(TakenError&&) = delete;
  ~TakenError() {
    if (error_ != nullptr) drop_error(error_);
  }
  operator Error() && {
    Error error = std::move(*error_);
    drop_error(error_);
    error_ = nullptr;
    return error;
  }
  Error* release() {
    Error* error = error_;
    error_ = nullptr;
    return error;
  }

 private:
  Error* error_;
};
}  // namespace detail

template <class T = Unit>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : value_(), error_(detail::box_error(std::move(error))) {}
  // Null: the value-initialised T is the value.
  Result(detail::BoxedError boxed) : value_(), error_(boxed.error) {}
  Result(detail::TakenError&& taken) : value_(), error_(taken.release()) {}
  Result(detail::ResultParts<T> parts) : value_(std::move(parts.value)), error_(parts.error) {}
  Result(Result&& other) noexcept : value_(std::move(other.value_)), error_(other.error_) { other.error_ = nullptr; }
  Result& operator=(Result&&) = delete;
  ~Result() {
    if (__builtin_expect(error_ != nullptr, 0)) detail::drop_error(error_);
  }

  bool ok() const { return __builtin_expect(error_ == nullptr, 1); }
  explicit operator bool() const { return ok(); }
  // Precondition: ok().
  T& value() { return value_; }
  // Precondition: !ok(). Passed on as it is to a Result of any type, or
  // converted to an Error.
  detail::TakenError take_error() {
    Error* error = error_;
    error_ = nullptr;
    return detail::TakenError(error);
  }
  detail::ResultParts<T> into_parts() && {
    Error* error = error_;
    error_ = nullptr;
    return {std::move(value_), error};
  }

 private:
  T value_;  // value-initialised when failed
  Error* error_ = nullptr;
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
