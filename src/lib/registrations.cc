// Registers the six functions and three classes at library load, before
// Node.js calls the entry. No Node-API call is made here.
#include "hashers/xxh3.h"
#include "hashers/xxh32_xxh64.h"
#include "lib/registry.h"
#include "oneshot/oneshot.h"

namespace xxh {
namespace {

// Call order matters: namespaces are created on `exports` in the order their first function is
// registered here.
void register_all() {
  using namespace hashers;
  register_export(nullptr, "xxh32", "xxh32", oneshot::xxh32);
  // The final `true` marks the constructor, which define_class takes out of the property list and
  // hands to napi_define_class.
  register_streaming_class(ClassTag::Xxh32, nullptr, "Xxh32",
                           {property("constructor", xxh32_constructor, kMethod, true), property("digest", xxh32_digest),
                            property("reset", xxh32_reset), property("update", xxh32_update)});
  register_export(nullptr, "xxh64", "xxh64", oneshot::xxh64);
  register_streaming_class(ClassTag::Xxh64, nullptr, "Xxh64",
                           {property("constructor", xxh64_constructor, kMethod, true), property("digest", xxh64_digest),
                            property("reset", xxh64_reset), property("update", xxh64_update)});
  // The same export name as the top-level XXH64 function, but a different algorithm; the namespace
  // alone keeps the two apart.
  register_export("xxh3", "xxh64", "xxh64", oneshot::xxh3_64);
  register_export("xxh3", "xxh64WithSecret", "xxh64_with_secret", oneshot::xxh3_64_with_secret);
  register_export("xxh3", "xxh128", "xxh128", oneshot::xxh3_128);
  register_export("xxh3", "xxh128WithSecret", "xxh128_with_secret", oneshot::xxh3_128_with_secret);
  // No constructor entry, so define_class installs no_constructor_callback and instances come from
  // the two static factories.
  register_streaming_class(
      ClassTag::Xxh3, "xxh3", "Xxh3",
      {property("digest", xxh3_digest), property("reset", xxh3_reset), property("update", xxh3_update),
       property("withSecret", xxh3_with_secret, kStatic), property("withSeed", xxh3_with_seed, kStatic)});
}

// Initialising this constant is what runs register_all at load; the comma expression discards the
// void call and yields true.
const bool registered = (register_all(), true);

}  // namespace
}  // namespace xxh
