#include "hashers/wrap.h"

#include "binding/quirks.h"

namespace xxh {
namespace {

// The class a factory is instantiating on this thread, while it does.
thread_local napi_value factory_constructor = nullptr;

}  // namespace

bool constructing_from_factory(napi_env env, napi_callback_info info) {
  if (factory_constructor == nullptr) return false;
  // Only the construction the factory asked for is skipped; a constructor
  // that JavaScript code run by it calls with `new` works as usual.
  // When that cannot be told, construct as usual: a state the factory does
  // not expect makes its wrap fail loudly, where a skipped one would not.
  napi_value new_target = nullptr;
  bool same = false;
  if (napi_get_new_target(env, info, &new_target) != napi_ok || new_target == nullptr) return false;
  return napi_strict_equals(env, new_target, factory_constructor, &same) == napi_ok && same;
}

void finalize_native_state(napi_env, void* data, void*) { mem_free(data); }

Result<napi_value> wrap_native_state(napi_env env, napi_value object, void* state, const char* name_for_messages) {
  if (auto error = failed(napi_wrap(env, object, state, finalize_native_state, nullptr, nullptr),
                          "Failed to initialize class `", name_for_messages, "`")) {
    mem_free(state);
    return std::move(*error);
  }
  return object;
}

detail::BoxedError unwrap_error(napi_env env, napi_status status, const char* class_name) {
  if (quirks.methods_take_any_receiver) {
    // Refused as Node's V8 refuses a receiver that the method's class did
    // not make, before the method runs: such a receiver holds no state of
    // this class. (Nor does an object of this class that a factory of
    // another class filled, which V8 lets through to the module's own error.)
    if (napi_throw_type_error(env, nullptr, "Illegal invocation") == napi_ok) {
      return {detail::box_error(Error{Status::PendingException, String()})};
    }
  }
  return {detail::box_error(make_error(status_from_napi(status), "Failed to unwrap exclusive reference of `",
                                       class_name, "` type from napi value"))};
}

Result<Unit> require_new_target(napi_env env, napi_callback_info info, const char* class_name) {
  napi_value new_target = nullptr;
  if (auto error = failed(napi_get_new_target(env, info, &new_target), "Failed to initialize napi function call.")) {
    return std::move(*error);
  }
  if (new_target != nullptr && quirks.new_target_on_plain_call) {
    // There, a plain call's new.target is undefined; a construction's is
    // always a function.
    napi_valuetype type = napi_undefined;
    if (napi_typeof(env, new_target, &type) != napi_ok || type != napi_function) new_target = nullptr;
  }
  if (new_target == nullptr) {
    return make_error(Status::InvalidArg, "Class constructor ", class_name, " cannot be invoked without 'new'");
  }
  return Unit{};
}

Result<napi_value> new_factory_instance(napi_env env, const CallbackArgs<1>& args, const char* factory_name) {
  napi_value instance = nullptr;
  // Restored rather than cleared: a JavaScript constructor run by this call
  // may itself call a factory.
  napi_value outer = factory_constructor;
  factory_constructor = args.this_arg;
  napi_status status = napi_new_instance(env, args.this_arg, 0, nullptr, &instance);
  factory_constructor = outer;

  if (status == napi_pending_exception) {
    // The constructor threw: that very exception reaches the caller.
    rethrow_reported_exception(env);
    return Error{Status::PendingException, String()};
  }
  if (auto error = failed(status, "Failed to create instance of class `", factory_name, "`")) {
    return std::move(*error);
  }
  return instance;
}

napi_value no_constructor_callback(napi_env env, napi_callback_info info) {
  if (constructing_from_factory(env, info)) return nullptr;
  napi_throw_error(env, nullptr, "Class contains no `constructor`, can not new it!");
  return nullptr;
}

}  // namespace xxh
