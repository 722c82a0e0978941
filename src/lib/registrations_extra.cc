// Registers the extra add-on's class and its file hashing at library load,
// before Node.js calls the entry; this add-on is the main one's entry,
// registries and layers with this registration set instead of the main
// one's. No Node-API call is made here.
#include "files/batch.h"
#include "hashers/xxh128.h"
#include "lib/registry.h"

namespace xxh {
namespace {

void register_all() {
  using namespace hashers;
  register_streaming_class(
      ClassTag::Xxh128, nullptr, "Xxh128",
      {property("digest", xxh128_digest), property("reset", xxh128_reset), property("update", xxh128_update),
       property("withSecret", xxh128_with_secret, kStatic), property("withSeed", xxh128_with_seed, kStatic)});
  register_export(nullptr, "hashFileBatch", "hash_file_batch", files::hash_file_batch);
  register_export(nullptr, "fileBuffers", "file_buffers", files::file_buffers);
}

const bool registered = (register_all(), true);

}  // namespace
}  // namespace xxh
