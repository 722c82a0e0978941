// The module entry: builds one environment's exports from the registries.
// Loading never stops early: each failure is thrown (the first one stays the
// one JavaScript sees) and the build goes on.
#include <node_api.h>

#include "binding/error.h"
#include "hashers/wrap.h"
#include "lib/registry.h"

namespace xxh {
namespace {

// The namespace objects this call of the entry has created, by name.
using CreatedNamespaces = Set<String>;

void report(napi_env env, std::optional<Error> error) {
  if (error) throw_error(env, std::move(*error));
}

// The object a group of exports goes onto: its namespace object, or
// `exports` itself for the top level or when the namespace could not be had.
napi_value resolve_target(napi_env env, napi_value exports, const Namespace& space, CreatedNamespaces& created) {
  if (!space) return exports;
  const String& name = *space;
  napi_value object = nullptr;
  if (created.count(name) != 0) {
    napi_status status = napi_get_named_property(env, exports, name.c_str(), &object);
    report(env, failed(status, "Get mod ", name, " from exports failed"));
    return status == napi_ok ? object : exports;
  }
  napi_status create_status = napi_create_object(env, &object);
  report(env, failed(create_status, "Create export JavaScript Object [", name, "] failed"));
  report(env, failed(napi_set_named_property(env, exports, name.c_str(), object), "Set exports Object [", name,
                     "] into exports object failed"));
  created.insert(name);
  return create_status == napi_ok ? object : exports;
}

void define_functions(napi_env env, napi_value exports, CreatedNamespaces& created) {
  ExportRegistry& registry = export_registry();
  std::lock_guard<std::mutex> guard(registry.lock);

  // Groups in the order their namespace first appears, so that the key order
  // of `exports` is the same in every environment.
  Vector<const Namespace*> groups;
  for (const ExportEntry& entry : registry.entries) {
    bool seen = false;
    for (const Namespace* group : groups) seen = seen || *group == entry.space;
    if (!seen) groups.push_back(&entry.space);
  }

  for (const Namespace* group : groups) {
    napi_value target = resolve_target(env, exports, *group, created);
    for (const ExportEntry& entry : registry.entries) {
      if (entry.space != *group) continue;
      Result<napi_value> value = entry.creator(env, entry);
      if (!value) {
        throw_error(env, value.take_error());
        continue;
      }
      report(env, failed(napi_set_named_property(env, target, entry.export_name.c_str(), value.value()),
                         "Failed to register export `", entry.export_name, "`"));
    }
  }
}

void define_class(napi_env env, napi_value target, const ClassEntry& entry) {
  napi_callback constructor = nullptr;
  Vector<napi_property_descriptor> descriptors;
  for (const PropertySpec& spec : entry.properties) {
    if (spec.is_constructor) {
      if (constructor == nullptr) constructor = spec.method;
      continue;
    }
    descriptors.push_back(napi_property_descriptor{spec.name.c_str(), nullptr, spec.method, nullptr, nullptr,
                                                   nullptr, spec.attributes, nullptr});
  }
  if (constructor == nullptr) constructor = no_constructor_callback;

  napi_value klass = nullptr;
  report(env, failed(napi_define_class(env, entry.export_name.c_str(), entry.export_name.size(), constructor, nullptr,
                                       descriptors.size(), descriptors.data(), &klass),
                     "Failed to register class `", entry.export_name, "`"));
  report(env, failed(napi_set_named_property(env, target, entry.export_name.c_str(), klass),
                     "Failed to register class `", entry.export_name, "`"));
}

void define_classes(napi_env env, napi_value exports, CreatedNamespaces& created) {
  ClassRegistry& registry = class_registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (const auto& by_class : registry.classes) {
    for (const auto& [space, entry] : by_class.second) {
      define_class(env, resolve_target(env, exports, space, created), entry);
    }
  }
}

}  // namespace
}  // namespace xxh

extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env,
                                                                                  napi_value exports) {
  xxh::CreatedNamespaces created;
  xxh::define_functions(env, exports, created);
  xxh::define_classes(env, exports, created);
  return exports;
}
