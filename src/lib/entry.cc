// The module entry: builds one environment's exports from the registries.
// Loading never stops early: each failure is reported and the build goes on;
// the first failure is the exception JavaScript sees.
#include <node_api.h>

#include "binding/error.h"
#include "binding/memory.h"
#include "binding/quirks.h"
#include "hashers/wrap.h"
#include "lib/registry.h"

namespace xxh {
namespace {

// What one call of the entry keeps while it builds.
struct Build {
  napi_env env;
  napi_value exports;
  // Namespace objects made in this call, and whether each made it onto
  // `exports` (fetching one that did not would give undefined).
  Map<String, bool> namespaces;
  // Names that belong to `exports` itself: a namespace whose object could
  // not be had falls back onto `exports`, but never under one of these, where
  // it would pass another algorithm off as the top-level one.
  Set<String> top_level;
  // Node refuses most calls while an exception is pending, so each one is
  // taken aside as it happens and the first is thrown again at the end.
  napi_value first_exception = nullptr;
};

void report(Build& build, Error error) {
  throw_error(build.env, std::move(error));
  napi_value exception = take_pending_exception(build.env);
  if (build.first_exception == nullptr) build.first_exception = exception;
}

void report(Build& build, std::optional<Error> error) {
  if (error) report(build, std::move(*error));
}

// Where a group of exports goes.
struct Target {
  napi_value object;
  bool fallback;  // `exports`, standing in for a namespace object
};

// The namespace object of a group, or `exports` itself for the top level or
// when the namespace object could not be had.
Target resolve_target(Build& build, const Namespace& space) {
  if (!space) return {build.exports, false};
  const String& name = *space;
  napi_value object = nullptr;
  auto known = build.namespaces.find(name);
  if (known != build.namespaces.end()) {
    if (!known->second) return {build.exports, true};
    napi_status status = napi_get_named_property(build.env, build.exports, name.c_str(), &object);
    report(build, failed(status, "Get mod ", name, " from exports failed"));
    return status == napi_ok ? Target{object, false} : Target{build.exports, true};
  }
  napi_status create_status = napi_create_object(build.env, &object);
  report(build, failed(create_status, "Create export JavaScript Object [", name, "] failed"));
  napi_status set_status = napi_set_named_property(build.env, build.exports, name.c_str(), object);
  report(build, failed(set_status, "Set exports Object [", name, "] into exports object failed"));
  build.namespaces.emplace(name, create_status == napi_ok && set_status == napi_ok);
  return create_status == napi_ok ? Target{object, false} : Target{build.exports, true};
}

void set_export(Build& build, Target target, const String& name, napi_value value, const char* what) {
  if (target.fallback && build.top_level.count(name) != 0) return;
  report(build, failed(napi_set_named_property(build.env, target.object, name.c_str(), value), what, name, "`"));
}

void define_functions(Build& build) {
  ExportRegistry& registry = export_registry();
  std::lock_guard<Mutex> guard(registry.lock);

  // Groups in the order their namespace first appears, so that the key order
  // of `exports` is the same in every environment.
  Vector<const Namespace*> groups;
  for (const ExportEntry& entry : registry.entries) {
    bool seen = false;
    for (const Namespace* group : groups) seen = seen || *group == entry.space;
    if (!seen) groups.push_back(&entry.space);
  }

  for (const ExportEntry& entry : registry.entries) {
    if (!entry.space) build.top_level.insert(entry.export_name);
  }

  for (const Namespace* group : groups) {
    Target target = resolve_target(build, *group);
    for (const ExportEntry& entry : registry.entries) {
      if (entry.space != *group) continue;
      Result<napi_value> value = entry.creator(build.env, entry);
      if (!value) {
        report(build, Error(value.take_error()));
        continue;
      }
      set_export(build, target, entry.export_name, value.value(), "Failed to register export `");
    }
  }
}

void define_class(Build& build, Target target, const ClassEntry& entry) {
  napi_callback constructor = nullptr;
  Vector<napi_property_descriptor> descriptors;
  for (const PropertySpec& property : entry.properties) {
    if (property.is_constructor) {
      if (constructor == nullptr) constructor = property.method;
      continue;
    }
    descriptors.push_back(napi_property_descriptor{property.name.c_str(), nullptr, property.method, nullptr, nullptr,
                                                   nullptr, property.attributes, nullptr});
  }
  if (constructor == nullptr) constructor = no_constructor_callback;

  napi_value klass = nullptr;
  report(build, failed(napi_define_class(build.env, entry.export_name.c_str(), entry.export_name.size(), constructor,
                                         nullptr, descriptors.size(), descriptors.data(), &klass),
                       "Failed to register class `", entry.export_name, "`"));
  set_export(build, target, entry.export_name, klass, "Failed to register class `");
}

void define_classes(Build& build) {
  ClassRegistry& registry = class_registry();
  std::lock_guard<Mutex> guard(registry.lock);
  for (const auto& by_class : registry.classes) {
    for (const auto& [space, entry] : by_class.second) {
      if (!space) build.top_level.insert(entry.export_name);
    }
  }
  for (const auto& by_class : registry.classes) {
    for (const auto& [space, entry] : by_class.second) define_class(build, resolve_target(build, space), entry);
  }
}

}  // namespace
}  // namespace xxh

// The one symbol the binary exports (a DLL exports what is marked so; an ELF
// file what has default visibility, which the version script narrows).
#if defined(_WIN32)
#define XXH_MODULE_ENTRY __declspec(dllexport)
#else
#define XXH_MODULE_ENTRY __attribute__((visibility("default")))
#endif

extern "C" XXH_MODULE_ENTRY napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  xxh::mem_configure();
  xxh::Build build{env, exports, {}, {}, nullptr};
  xxh::define_functions(build);
  xxh::define_classes(build);
  // Last, so that the calls above keep their numbers in the fault-injection
  // tests; the probes leave nothing pending.
  xxh::probe_quirks(env);
  if (build.first_exception != nullptr) napi_throw(env, build.first_exception);
  return exports;
}
