// Registers the six functions and three classes at library load, before
// Node.js calls the entry. No Node-API call is made here.
#include "hashers/xxh3.h"
#include "hashers/xxh32_xxh64.h"
#include "lib/registry.h"
#include "oneshot/oneshot.h"

namespace xxh {
namespace {

constexpr auto kMethod = static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
constexpr auto kStatic = napi_static;

// A bad property name can only be a fault of this file, and nothing can be
// reported to JavaScript yet: end the process.
PropertySpec property(const char* name, napi_callback method, napi_property_attributes attributes = kMethod,
                      bool is_constructor = false) {
  Result<PropertySpec> made = make_property_spec(name, method, attributes, is_constructor);
  if (!made) fatal("Failed to create a property: %s", error_text(made.take_error()).c_str());
  return std::move(made.value());
}

// One class in two steps, as each class registers: its name first, then its
// properties.
void register_streaming_class(ClassTag tag, const char* space, const char* name, Vector<PropertySpec> list) {
  register_class(tag, space, name, Vector<PropertySpec>());
  register_class(tag, space, name, std::move(list));
}

void register_all() {
  using namespace hashers;
  register_export(nullptr, "xxh32", "xxh32", oneshot::xxh32);
  register_streaming_class(ClassTag::Xxh32, nullptr, "Xxh32",
                           {property("constructor", xxh32_constructor, kMethod, true), property("digest", xxh32_digest),
                            property("reset", xxh32_reset), property("update", xxh32_update)});
  register_export(nullptr, "xxh64", "xxh64", oneshot::xxh64);
  register_streaming_class(ClassTag::Xxh64, nullptr, "Xxh64",
                           {property("constructor", xxh64_constructor, kMethod, true), property("digest", xxh64_digest),
                            property("reset", xxh64_reset), property("update", xxh64_update)});
  register_export("xxh3", "xxh64", "xxh64", oneshot::xxh3_64);
  register_export("xxh3", "xxh64WithSecret", "xxh64_with_secret", oneshot::xxh3_64_with_secret);
  register_export("xxh3", "xxh128", "xxh128", oneshot::xxh3_128);
  register_export("xxh3", "xxh128WithSecret", "xxh128_with_secret", oneshot::xxh3_128_with_secret);
  register_streaming_class(
      ClassTag::Xxh3, "xxh3", "Xxh3",
      {property("digest", xxh3_digest), property("reset", xxh3_reset), property("update", xxh3_update),
       property("withSecret", xxh3_with_secret, kStatic), property("withSeed", xxh3_with_seed, kStatic)});
}

const bool registered = (register_all(), true);

}  // namespace
}  // namespace xxh
