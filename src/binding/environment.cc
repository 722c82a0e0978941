/*
 * Makes an environment's record on first look-up and registers it as instance data, with a
 * finalizer that hands back what the record still holds.
 */
#include "binding/environment.h"

#include <new>

#include "binding/memory.h"

namespace xxh {
namespace {

void finalize_record(napi_env, void* data, void*) {
  auto* record = static_cast<EnvironmentRecord*>(data);
  mem_free(record->kept.data);
  if (record->hashers.release != nullptr) record->hashers.release(record->hashers.data);
  if (record->file_bytes != 0 && record->release_file_bytes != nullptr) record->release_file_bytes(record->file_bytes);
  // Built by placement new in mem_alloc's memory, so destroyed by hand; `delete` would use another
  // allocator.
  record->~EnvironmentRecord();
  mem_free(record);
}

}  // namespace

EnvironmentRecord* environment_record(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  if (data != nullptr) return static_cast<EnvironmentRecord*>(data);
  auto* record = new (mem_alloc(sizeof(EnvironmentRecord))) EnvironmentRecord();
  if (napi_set_instance_data(env, record, finalize_record, nullptr) != napi_ok) {
    // Not registered, so the finalizer won't run; the new record's slots are still empty.
    record->~EnvironmentRecord();
    mem_free(record);
    return nullptr;
  }
  return record;
}

}  // namespace xxh
