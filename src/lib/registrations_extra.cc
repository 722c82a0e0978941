// Registers the extra add-on's functions and classes (its hashers, and its
// file hashing) at library load, before Node.js calls the entry; this add-on
// is the main one's entry, registries and layers with this registration set
// instead of the main one's. No Node-API call is made here.
#ifndef _WIN32
#include "files/batch.h"
#endif
#include "hashers/hasher.h"
#include "hashers/xxh128.h"
#include "lib/registry.h"
#include "oneshot/encoded.h"

namespace xxh {
namespace {

void register_all() {
  using namespace hashers;
  // One-shot hashes as hex, base64, base64url or bytes.
  register_export("encoded", "xxh32", "xxh32_encoded", oneshot::xxh32_encoded);
  register_export("encoded", "xxh64", "xxh64_encoded", oneshot::xxh64_encoded);
  register_export("encoded", "xxh3", "xxh3_64_encoded", oneshot::xxh3_64_encoded);
  register_export("encoded", "xxh3WithSecret", "xxh3_64_with_secret_encoded", oneshot::xxh3_64_with_secret_encoded);
  register_export("encoded", "xxh128", "xxh3_128_encoded", oneshot::xxh3_128_encoded);
  register_export("encoded", "xxh128WithSecret", "xxh3_128_with_secret_encoded",
                  oneshot::xxh3_128_with_secret_encoded);
  register_streaming_class(
      ClassTag::Xxh128, nullptr, "Xxh128",
      {property("digest", xxh128_digest), property("reset", xxh128_reset), property("update", xxh128_update),
       property("withSecret", xxh128_with_secret, kStatic), property("withSeed", xxh128_with_seed, kStatic)});
  register_streaming_class(
      ClassTag::Hasher, nullptr, "Hasher",
      {property("digest", hasher_digest), property("save", hasher_save), property("update", hasher_update),
       property("copy", hasher_copy, kStatic), property("restore", hasher_restore, kStatic),
       property("withSecret", hasher_with_secret, kStatic), property("withSeed", hasher_with_seed, kStatic)});
#ifndef _WIN32
  register_export(nullptr, "hashFileBatch", "hash_file_batch", files::hash_file_batch);
  register_export(nullptr, "fileBuffers", "file_buffers", files::file_buffers);
#endif
}

const bool registered = (register_all(), true);

}  // namespace
}  // namespace xxh
