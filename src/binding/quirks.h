// Where the runtime's Node-API departs from Node's documented behaviour in a
// way that would change what the module does: probed once per process, at
// the first module load, by calling the functions concerned the way the
// module does. Every flag is false under Node, and each is read only on a
// path where a departing runtime needs a check that Node does not.
#pragma once

#include <node_api.h>

namespace xxh {

struct Quirks {
  // napi_get_value_uint32 converts any value as JavaScript's ToNumber does
  // (running valueOf, throwing for a BigInt) where Node refuses a non-number.
  bool uint32_converts_any_value;
  // napi_get_new_target gives a handle to undefined, not null, for a call
  // without `new`.
  bool new_target_on_plain_call;
  // A class's methods run whatever their receiver, where V8 refuses one that
  // its class did not make ("Illegal invocation") before the method runs.
  bool methods_take_any_receiver;
};

// All false until probed; never changed afterwards.
// Hidden, so that the module reads it directly rather than through the GOT.
extern Quirks quirks __attribute__((visibility("hidden")));

// Runs the probes once in the process (each add-on has its own copy of the
// flags, and probes at its own first load); later calls, from other
// environments, return at once. A probe whose Node-API call fails leaves its
// flag false: Node's behaviour is assumed. Leaves no exception pending.
void probe_quirks(napi_env env);

}  // namespace xxh
