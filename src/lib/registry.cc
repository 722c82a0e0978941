/*
 * Collects what the add-on exports, so that the module entry can build it for each environment.
 * Registration calls append functions and classes to two process-wide registries under their
 * locks; the entry later walks them under the same locks and calls each function entry's creator
 * with its own napi_env.
 */
#include "lib/registry.h"

#include <atomic>
#include <new>

namespace xxh {
namespace {

// Null gives an empty Namespace, which the entry resolves to `exports` itself.
Namespace namespace_of(const char* space) { return space ? Namespace(String(space)) : Namespace(); }

// JavaScript sees the function under export_name, while a failure message uses native_name, which
// tells apart two exports of the same name.
Result<napi_value> create_function_export(napi_env env, const ExportEntry& entry) {
  napi_value function = nullptr;
  if (auto error = failed(napi_create_function(env, entry.export_name.c_str(), entry.export_name.size(), entry.callback,
                                               nullptr, &function),
                          "Failed to register function `", entry.native_name, "`")) {
    return std::move(*error);
  }
  return function;
}

// Made on first use, by whichever thread gets there first. The pointer is
// constant-initialised, so no guard of the C++ runtime's is involved: a
// thread that loses the race drops its own copy.
template <class Registry>
Registry& leaked_singleton() {
  static std::atomic<Registry*> registry{nullptr};
  Registry* current = registry.load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  // The copy that wins is never destroyed, so references to it stay valid until the process ends.
  Registry* made = new (mem_alloc(sizeof(Registry))) Registry();
  // On failure the exchange stores the winner's pointer in `current`, which is what the last line
  // returns.
  if (registry.compare_exchange_strong(current, made, std::memory_order_acq_rel, std::memory_order_acquire)) return *made;
  made->~Registry();
  mem_free(made);
  return *current;
}

}  // namespace

ExportRegistry& export_registry() { return leaked_singleton<ExportRegistry>(); }
ClassRegistry& class_registry() { return leaked_singleton<ClassRegistry>(); }

Result<PropertySpec> make_property_spec(std::string_view name, napi_callback method,
                                        napi_property_attributes attributes, bool is_constructor) {
  // define_class passes the name as a C string, so "a\0b" would otherwise be defined as "a".
  if (name.find('\0') != std::string_view::npos) {
    return make_error(Status::GenericFailure, "Property name contains a NUL byte");
  }
  PropertySpec property;
  property.name.assign(name.data(), name.size());
  property.method = method;
  property.attributes = attributes;
  property.is_constructor = is_constructor;
  return property;
}

void register_export(const char* space, const char* export_name, const char* native_name, napi_callback callback) {
  ExportRegistry& registry = export_registry();
  // Appending can move the entries, and define_functions keeps pointers into them while it holds
  // this lock.
  std::lock_guard<Mutex> guard(registry.lock);
  registry.entries.push_back(
      ExportEntry{namespace_of(space), String(export_name), native_name, callback, create_function_export});
}

void register_class(ClassTag tag, const char* space, const char* export_name, Vector<PropertySpec> properties) {
  ClassRegistry& registry = class_registry();
  std::lock_guard<Mutex> guard(registry.lock);
  // Creates the entry on first use; a repeated tag and namespace finds the same one, takes the new
  // name and adds to its properties.
  ClassEntry& entry = registry.classes[tag][namespace_of(space)];
  entry.export_name = export_name;
  for (PropertySpec& property : properties) entry.properties.push_back(std::move(property));
}

PropertySpec property(const char* name, napi_callback method, napi_property_attributes attributes,
                      bool is_constructor) {
  Result<PropertySpec> made = make_property_spec(name, method, attributes, is_constructor);
  // Registration has no napi_env in which to raise an exception, so the error cannot be passed to
  // JavaScript.
  if (!made) fatal("Failed to create a property: %s", error_text(made.take_error()).c_str());
  return std::move(made.value());
}

void register_streaming_class(ClassTag tag, const char* space, const char* name, Vector<PropertySpec> list) {
  // Creates the named entry with no properties; the second call adds the list to it, so four
  // properties end up as four.
  register_class(tag, space, name, Vector<PropertySpec>());
  register_class(tag, space, name, std::move(list));
}

}  // namespace xxh
