#include "binding/quirks.h"

#include <cstdint>
#include <mutex>

#include "binding/error.h"
#include "platform/mutex.h"

namespace xxh {

Quirks quirks{};

namespace {

// Called without `new` by the probe: what a runtime gives as new.target then.
napi_value report_new_target(napi_env env, napi_callback_info info) {
  napi_value new_target = nullptr;
  quirks.new_target_on_plain_call = napi_get_new_target(env, info, &new_target) == napi_ok && new_target != nullptr;
  return nullptr;
}

// The probe class's constructor and method: neither does anything.
napi_value do_nothing(napi_env, napi_callback_info) { return nullptr; }

void probe_receiver_check(napi_env env, napi_value undefined) {
  const napi_property_descriptor method{"probe", nullptr, do_nothing, nullptr, nullptr, nullptr,
                                        static_cast<napi_property_attributes>(napi_writable | napi_configurable), nullptr};
  napi_value klass = nullptr;
  napi_value prototype = nullptr;
  napi_value function = nullptr;
  if (napi_define_class(env, "Probe", NAPI_AUTO_LENGTH, do_nothing, nullptr, 1, &method, &klass) != napi_ok ||
      napi_get_named_property(env, klass, "prototype", &prototype) != napi_ok ||
      napi_get_named_property(env, prototype, "probe", &function) != napi_ok) {
    return;
  }
  // The method called on undefined: Node refuses it with a TypeError, which
  // is taken aside; where the call succeeds, the method ran.
  napi_value result = nullptr;
  napi_status status = napi_call_function(env, undefined, function, 0, nullptr, &result);
  quirks.methods_take_any_receiver = status == napi_ok;
  if (status == napi_pending_exception) take_pending_exception(env);
}

void probe(napi_env env) {
  napi_value undefined = nullptr;
  if (napi_get_undefined(env, &undefined) != napi_ok) return;
  // Node refuses undefined with napi_number_expected; a converting runtime
  // reads it as NaN, that is 0, and succeeds.
  std::uint32_t ignored = 0;
  quirks.uint32_converts_any_value = napi_get_value_uint32(env, undefined, &ignored) == napi_ok;
  napi_value function = nullptr;
  if (napi_create_function(env, "probe", NAPI_AUTO_LENGTH, report_new_target, nullptr, &function) == napi_ok) {
    napi_value result = nullptr;
    napi_call_function(env, undefined, function, 0, nullptr, &result);
  }
  probe_receiver_check(env, undefined);
}

}  // namespace

namespace {
// Namespace-scope, so that no guard of the C++ runtime's is involved.
Mutex probe_lock;
bool probed = false;
}  // namespace

// The flags are written before any callback of the module can run. The
// first load probes under the lock; a load on another thread meanwhile
// waits for it, and every later load sees the flags written.
void probe_quirks(napi_env env) {
  std::lock_guard<Mutex> guard(probe_lock);
  if (probed) return;
  probe(env);
  probed = true;
}

}  // namespace xxh
