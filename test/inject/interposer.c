/* Test-only: every Node-API function the add-on calls is linked through
 * here (ld --wrap), so that a test can make the Nth call of one function
 * fail with a chosen status, a fault real Node never produces on demand.
 *
 *   XXH_FAIL=<function>:<n>[+]:<status>[,...]  fail call n (or n and every
 *                                             later one, with +) of function
 *   XXH_FAIL_TRACE=1                         print each function's call count
 *                                             to standard error at exit
 *   XXH_FAIL_TRACE=2                         that, and each call as it is
 *                                             made, in order, with the name
 *                                             it is given, if any
 *
 * The shipped add-on is linked without this file. */
#include <node_api.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Counts the calls made to each wrapped Node-API function and turns chosen ones into failures. A
   wrapper asks should_fail first: that loads the rules from the environment on the first wrapped
   call, advances the function's count and compares it with the rules. On a match the wrapper
   returns the rule's status and the real function does not run; otherwise the call is forwarded
   unchanged. Rules, counts and trace flag are static state shared by all wrappers, and both tables
   have fixed sizes, so neither grows at run time. */
enum { kMaxRules = 16, kMaxNames = 64 };

/* One parsed entry of XXH_FAIL. Calls are counted from 1, so nth 1 is the first call. The status
   is the number of a napi_status value, cast back without a range check when it is returned. */
typedef struct {
  char function[64];
  unsigned long nth;
  int and_later;
  int status;
} Rule;

static Rule rules[kMaxRules];
/* -1 means the environment has not been read yet. load_rules sets it to 0 or more, even when no
   rule is given, so the reading happens once. */
static int rule_count = -1;
static int trace_calls;

/* Parallel to counts: entry i of both belongs to the same function, and the first name_count
   entries are in use, in the order of first call. */
static const char* counted_names[kMaxNames];
static unsigned long counts[kMaxNames];
static int name_count;

/* Runs at exit. A function that was never called has no entry, so it is not listed, while calls
   that were made to fail are included in the count. */
static void print_counts(void) {
  for (int i = 0; i < name_count; ++i) fprintf(stderr, "XXH_FAIL_TRACE %s %lu\n", counted_names[i], counts[i]);
}

/* Parses from left to right and stops at the first malformed entry; the rules before it stay in
   force. For example, napi_wrap:2+:9,napi_throw:1:1 gives two rules: napi_wrap fails with status 9
   from its second call on, and napi_throw fails with status 1 on its first call only. */
static void load_rules(void) {
  rule_count = 0;
  const char* text = getenv("XXH_FAIL");
  /* An unset or empty variable gives no rules, and entries after the sixteenth are ignored. */
  while (text && *text && rule_count < kMaxRules) {
    Rule* rule = &rules[rule_count];
    const char* colon = strchr(text, ':');
    /* A name may have at most 63 characters, which leaves room for the terminating NUL written
       below. */
    if (!colon || (size_t)(colon - text) >= sizeof rule->function) break;
    memcpy(rule->function, text, (size_t)(colon - text));
    rule->function[colon - text] = 0;
    char* end = NULL;
    rule->nth = strtoul(colon + 1, &end, 10);
    rule->and_later = (*end == '+');
    if (rule->and_later) ++end;
    if (*end != ':') break;
    rule->status = (int)strtol(end + 1, &end, 10);
    /* Counted only once all fields are parsed, so a slot left half filled by a break above is
       never matched. */
    ++rule_count;
    /* Anything but a comma after the status ends the list. */
    text = (*end == ',') ? end + 1 : NULL;
  }
  const char* trace = getenv("XXH_FAIL_TRACE");
  /* Only the first character is looked at. Registration happens during the first wrapped call, so
     a process that makes none prints no counts. */
  if (trace && (*trace == '1' || *trace == '2')) atexit(print_counts);
  trace_calls = trace && *trace == '2';
}

/* Returns the number of this call, starting at 1. */
static unsigned long count_call(const char* function) {
  for (int i = 0; i < name_count; ++i) {
    /* Comparing pointers is enough because each wrapper passes its own static name array, the same
       address on every call. */
    if (counted_names[i] == function) return ++counts[i];
  }
  /* With the table full, a new function is not counted and gets 0, which a rule with n of 1 or
     more never matches. The wrappers below number fewer than kMaxNames. */
  if (name_count == kMaxNames) return 0;
  counted_names[name_count] = function;
  counts[name_count] = 1;
  return counts[name_count++];
}

/* Nonzero when this call must fail; *status is then what it returns. */
static int should_fail(const char* function, const char* label, napi_status* status) {
  if (rule_count < 0) load_rules();
  /* Counted before the rules are checked, so a failed call also uses up a number: with n of 2,
     call 2 fails and call 3 goes through. */
  unsigned long n = count_call(function);
  if (trace_calls) fprintf(stderr, "XXH_FAIL_CALL %s %lu%s%s\n", function, n, label ? " " : "", label ? label : "");
  for (int i = 0; i < rule_count; ++i) {
    const Rule* rule = &rules[i];
    if (strcmp(rule->function, function) != 0) continue;
    /* The first matching rule wins. One that does not match lets the search go on, so several
       rules can target different calls of the same function. */
    if (n == rule->nth || (rule->and_later && n > rule->nth)) {
      *status = (napi_status)rule->status;
      return 1;
    }
  }
  return 0;
}

/* WRAP_NAMED: a function given a name (utf8name), which the trace shows. */
#define WRAP_NAMED(name, params, args, label) \
  napi_status __real_##name params;         \
  napi_status __wrap_##name params;         \
  napi_status __wrap_##name params {        \
    static const char function[] = #name;   \
    napi_status status;                     \
    if (should_fail(function, label, &status)) return status; \
    return __real_##name args;              \
  }
/* For functions without a name argument; the NULL label leaves the name out of the trace. */
#define WRAP(name, params, args) WRAP_NAMED(name, params, args, NULL)

/* The linker's --wrap option sends calls of a function to its __wrap_ version and resolves __real_
   to the original, so each function listed here needs that option too. The parameters must agree
   with node_api.h, and the arguments must repeat them in the same order. An injected failure
   leaves the output parameters unwritten. */
WRAP(napi_call_function, (napi_env env, napi_value recv, napi_value func, size_t argc, const napi_value* argv, napi_value* result), (env, recv, func, argc, argv, result))
WRAP(napi_create_buffer_copy, (napi_env env, size_t length, const void* data, void** result_data, napi_value* result), (env, length, data, result_data, result))
WRAP(napi_create_async_work, (napi_env env, napi_value async_resource, napi_value async_resource_name, napi_async_execute_callback execute, napi_async_complete_callback complete, void* data, napi_async_work* result), (env, async_resource, async_resource_name, execute, complete, data, result))
WRAP(napi_create_bigint_uint64, (napi_env env, uint64_t value, napi_value* result), (env, value, result))
WRAP(napi_create_bigint_words, (napi_env env, int sign_bit, size_t word_count, const uint64_t* words, napi_value* result), (env, sign_bit, word_count, words, result))
WRAP(napi_create_error, (napi_env env, napi_value code, napi_value msg, napi_value* result), (env, code, msg, result))
WRAP_NAMED(napi_create_function, (napi_env env, const char* utf8name, size_t length, napi_callback cb, void* data, napi_value* result), (env, utf8name, length, cb, data, result), utf8name)
WRAP(napi_create_object, (napi_env env, napi_value* result), (env, result))
WRAP(napi_create_promise, (napi_env env, napi_deferred* deferred, napi_value* promise), (env, deferred, promise))
WRAP(napi_create_reference, (napi_env env, napi_value value, uint32_t initial_refcount, napi_ref* result), (env, value, initial_refcount, result))
WRAP(napi_create_string_utf8, (napi_env env, const char* str, size_t length, napi_value* result), (env, str, length, result))
WRAP(napi_create_string_latin1, (napi_env env, const char* str, size_t length, napi_value* result), (env, str, length, result))
WRAP(napi_create_uint32, (napi_env env, uint32_t value, napi_value* result), (env, value, result))
WRAP_NAMED(napi_define_class, (napi_env env, const char* utf8name, size_t length, napi_callback constructor, void* data, size_t property_count, const napi_property_descriptor* properties, napi_value* result), (env, utf8name, length, constructor, data, property_count, properties, result), utf8name)
WRAP(napi_delete_async_work, (napi_env env, napi_async_work work), (env, work))
WRAP(napi_delete_reference, (napi_env env, napi_ref ref), (env, ref))
WRAP(napi_get_and_clear_last_exception, (napi_env env, napi_value* result), (env, result))
WRAP(napi_get_cb_info, (napi_env env, napi_callback_info cbinfo, size_t* argc, napi_value* argv, napi_value* this_arg, void** data), (env, cbinfo, argc, argv, this_arg, data))
WRAP(napi_get_instance_data, (napi_env env, void** data), (env, data))
WRAP_NAMED(napi_get_named_property, (napi_env env, napi_value object, const char* utf8name, napi_value* result), (env, object, utf8name, result), utf8name)
WRAP(napi_get_new_target, (napi_env env, napi_callback_info cbinfo, napi_value* result), (env, cbinfo, result))
WRAP(napi_get_node_version, (napi_env env, const napi_node_version** version), (env, version))
WRAP(napi_get_reference_value, (napi_env env, napi_ref ref, napi_value* result), (env, ref, result))
WRAP(napi_get_typedarray_info, (napi_env env, napi_value typedarray, napi_typedarray_type* type, size_t* length, void** data, napi_value* arraybuffer, size_t* byte_offset), (env, typedarray, type, length, data, arraybuffer, byte_offset))
WRAP(napi_get_undefined, (napi_env env, napi_value* result), (env, result))
WRAP(napi_get_value_bigint_words, (napi_env env, napi_value value, int* sign_bit, size_t* word_count, uint64_t* words), (env, value, sign_bit, word_count, words))
WRAP(napi_get_value_string_utf16, (napi_env env, napi_value value, char16_t* buf, size_t bufsize, size_t* result), (env, value, buf, bufsize, result))
WRAP(napi_get_value_string_utf8, (napi_env env, napi_value value, char* buf, size_t bufsize, size_t* result), (env, value, buf, bufsize, result))
WRAP(napi_get_value_uint32, (napi_env env, napi_value value, uint32_t* result), (env, value, result))
WRAP(napi_is_exception_pending, (napi_env env, bool* result), (env, result))
WRAP(napi_new_instance, (napi_env env, napi_value constructor, size_t argc, const napi_value* argv, napi_value* result), (env, constructor, argc, argv, result))
WRAP(napi_queue_async_work, (napi_env env, napi_async_work work), (env, work))
WRAP(napi_resolve_deferred, (napi_env env, napi_deferred deferred, napi_value resolution), (env, deferred, resolution))
WRAP(napi_set_instance_data, (napi_env env, void* data, napi_finalize finalize_cb, void* finalize_hint), (env, data, finalize_cb, finalize_hint))
WRAP_NAMED(napi_set_named_property, (napi_env env, napi_value object, const char* utf8name, napi_value value), (env, object, utf8name, value), utf8name)
WRAP(napi_strict_equals, (napi_env env, napi_value lhs, napi_value rhs, bool* result), (env, lhs, rhs, result))
WRAP(napi_throw, (napi_env env, napi_value error), (env, error))
WRAP(napi_throw_error, (napi_env env, const char* code, const char* msg), (env, code, msg))
WRAP(napi_throw_type_error, (napi_env env, const char* code, const char* msg), (env, code, msg))
WRAP(napi_typeof, (napi_env env, napi_value value, napi_valuetype* result), (env, value, result))
WRAP(napi_unwrap, (napi_env env, napi_value js_object, void** result), (env, js_object, result))
WRAP(napi_wrap, (napi_env env, napi_value js_object, void* native_object, napi_finalize finalize_cb, void* finalize_hint, napi_ref* result), (env, js_object, native_object, finalize_cb, finalize_hint, result))
