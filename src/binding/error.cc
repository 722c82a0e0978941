/*
 * Turns statuses into names and text, boxes Errors on the heap for Result, and carries an Error
 * over into a JavaScript exception. An Error that reaches throw_error becomes a new exception only
 * if none is pending; otherwise the pending one stays or is thrown again. Failures that leave no
 * way to report anything end in fatal, which aborts the process.
 */
#include "binding/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace xxh {

Status status_from_napi(napi_status status) {
  // As unsigned, a negative status becomes a huge number, so one comparison covers both ends: -1
  // reads as 4294967295 and gives Unknown, while 22 keeps its number.
  auto raw = static_cast<std::uint32_t>(status);
  return raw <= 22 ? static_cast<Status>(raw) : Status::Unknown;
}

const char* status_name(Status status) {
  // Indexed by status number, so the order must match the enumerators 0 to 22. Unknown is 1024,
  // past the end, and takes the fallback name.
  static const char* const names[] = {
      "Ok",
      "InvalidArg",
      "ObjectExpected",
      "StringExpected",
      "NameExpected",
      "FunctionExpected",
      "NumberExpected",
      "BooleanExpected",
      "ArrayExpected",
      "GenericFailure",
      "PendingException",
      "Cancelled",
      "EscapeCalledTwice",
      "HandleScopeMismatch",
      "CallbackScopeMismatch",
      "QueueFull",
      "Closing",
      "BigintExpected",
      "DateExpected",
      "ArrayBufferExpected",
      "DetachableArraybufferExpected",
      "WouldDeadlock",
      "NoExternalBuffersAllowed",
  };
  auto raw = static_cast<std::uint32_t>(status);
  return raw < sizeof(names) / sizeof(names[0]) ? names[raw] : "Unknown";
}

String decimal(std::uint64_t value) {
  // The largest 64-bit value has 20 digits, which leaves room for the terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  return String(text);
}

namespace {

void append_escaped(String& out, const char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    // Unsigned, so that the bytes of a multi-byte UTF-8 character (0x80 and up) cannot compare as
    // negative, hence below 0x20; they are copied unchanged.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out.append(hex);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace

String error_text(const Error& error) {
  String out("Error { status: \"");
  const char* name = status_name(error.status);
  append_escaped(out, name, std::strlen(name));
  out.append("\", reason: \"");
  append_escaped(out, error.reason.data(), error.reason.size());
  out.append("\" }");
  return out;
}

namespace detail {

Error* box_error(Error&& error) { return new (mem_alloc(sizeof(Error))) Error(std::move(error)); }

// Undoes box_error step by step: the box was constructed in memory from mem_alloc, so it needs an
// explicit destructor call and mem_free, not delete.
void drop_error(Error* error) {
  error->~Error();
  mem_free(error);
}

}  // namespace detail

void fatal(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("xxhash add-on: fatal: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  // Flushed by hand, since abort need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

namespace {

// The status check of a step without which nothing could be reported any
// more: a failure is fatal.
void require_ok(napi_status status, const char* step) {
  if (status != napi_ok) fatal("%s failed: status %d (expected napi_ok, 0)", step, static_cast<int>(status));
}

}  // namespace

napi_value take_pending_exception(napi_env env) {
  bool pending = false;
  // Asked first because clearing with nothing pending gives JavaScript's undefined, not a null
  // handle, and throw_error would take that for an earlier exception.
  require_ok(napi_is_exception_pending(env, &pending), "Check exception status");
  if (!pending) return nullptr;
  napi_value exception = nullptr;
  require_ok(napi_get_and_clear_last_exception(env, &exception), "Get and clear last exception");
  return exception;
}

void rethrow_reported_exception(napi_env env) {
  napi_value exception = nullptr;
  if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) napi_throw(env, exception);
}

void throw_error(napi_env env, Error error) {
  // The step that failed has already left its exception pending.
  if (error.status == Status::PendingException) return;

  // Re-throw an earlier exception so that it, not ours, reaches the caller.
  if (napi_value earlier = take_pending_exception(env)) {
    napi_throw(env, earlier);
    return;
  }

  // Failures below are ignored: there is nothing left to report them with.
  const char* name = status_name(error.status);
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value object = nullptr;
  napi_create_string_utf8(env, name, std::strlen(name), &code);
  napi_create_string_utf8(env, error.reason.data(), error.reason.size(), &message);
  napi_create_error(env, code, message, &object);
  napi_throw(env, object);
}

}  // namespace xxh
