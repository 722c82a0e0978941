// One record per environment (the main thread's, each worker's) and add-on,
// kept as Node-API's instance data: what the module keeps between calls.
// Made on first use, freed when the environment ends.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>

namespace xxh {

// The environment's buffer for string copies (binding/string_scratch).
struct KeptBuffer {
  char* data = nullptr;
  std::size_t size = 0;
};

// Something a layer above keeps per environment, which may have to outlive
// the environment's end: `release` is called once as the environment ends,
// and the layer frees `data` then or later.
struct EnvironmentSlot {
  void* data = nullptr;
  void (*release)(void* data) = nullptr;
};

struct EnvironmentRecord {
  KeptBuffer kept;
  EnvironmentSlot hashers;  // hashers/live_states
  // Read-buffer bytes this environment's JavaScript holds (files/budget),
  // given back for it if it ends holding them: a worker terminated mid-read
  // never gives them back itself.
  std::uint64_t file_bytes = 0;
  void (*release_file_bytes)(std::uint64_t bytes) = nullptr;
};

// The record of `env`, made on the first call that needs one. Null when
// Node-API refuses either step: callers then do without.
EnvironmentRecord* environment_record(napi_env env);

}  // namespace xxh
