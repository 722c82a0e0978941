// The process-wide registries of function exports and class definitions,
// filled at library load and read by every environment's entry call.
#pragma once

#include <node_api.h>

#include <mutex>
#include <optional>
#include <string_view>

#include "binding/error.h"
#include "binding/memory.h"
#include "hashers/wrap.h"
#include "platform/mutex.h"

namespace xxh {

using Namespace = std::optional<String>;  // absent: the exports object itself

struct ExportEntry;
// Makes one export's value for one environment.
using ExportCreator = Result<napi_value> (*)(napi_env env, const ExportEntry& entry);

struct ExportEntry {
  Namespace space;
  String export_name;       // handed to Node-API; its length excludes the NUL
  const char* native_name;  // shown in failure messages
  napi_callback callback;
  ExportCreator creator;
};

struct ExportRegistry {
  Mutex lock;
  Vector<ExportEntry> entries;  // in registration order
};

struct PropertySpec {
  String name;
  napi_callback method = nullptr;
  napi_property_attributes attributes =
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  bool is_constructor = false;
};

// Fails with GenericFailure for a name holding a NUL byte, which Node-API
// could not be given.
Result<PropertySpec> make_property_spec(std::string_view name, napi_callback method,
                                        napi_property_attributes attributes, bool is_constructor);

struct ClassEntry {
  String export_name;
  Vector<PropertySpec> properties;  // in registration order
};

struct ClassRegistry {
  Mutex lock;
  // Class identity, then namespace. Ordered maps keep every environment's
  // key order the same: Xxh32, Xxh64, then Xxh3.
  Map<ClassTag, Map<Namespace, ClassEntry>> classes;
};

// Created on first use and never freed: environments may still be built
// while the process exits.
ExportRegistry& export_registry();
ClassRegistry& class_registry();

// Library load only.
void register_export(const char* space, const char* export_name, const char* native_name, napi_callback callback);
void register_class(ClassTag tag, const char* space, const char* export_name, Vector<PropertySpec> properties);

// For the registration files of each add-on.
constexpr auto kMethod = static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
constexpr auto kStatic = napi_static;

// A property of a registered class. A bad name can only be a fault of a
// registration file, and nothing can be reported to JavaScript yet: it ends
// the process.
PropertySpec property(const char* name, napi_callback method, napi_property_attributes attributes = kMethod,
                      bool is_constructor = false);

// One class in two steps, as each class registers: its name first, then its
// properties.
void register_streaming_class(ClassTag tag, const char* space, const char* name, Vector<PropertySpec> list);

}  // namespace xxh
