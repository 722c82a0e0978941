// The native states of an environment's hashers, each with a weak reference
// to the object that owns it, so that a state is freed soon after the
// collector takes its object.
//
// Node-API runs a wrap's finalizer only from a later turn of the event loop,
// so a synchronous loop that makes and drops hashers would hold every state
// (and Node's own record of every wrap) until it yields. V8 clears a weak
// reference while it collects the object, scavenges included. So now and then,
// as states are made, the references are swept: one that reads empty belongs
// to a collected object, which no call can reach any more; deleting it also
// withdraws the finalizer Node has queued for it, and the state is freed at
// once. Where deleting a reference does not withdraw its finalizer (Node
// before 18.14, 19.0 to 19.4, Deno), states are not tracked and their
// finalizers alone free them.
#pragma once

#include <node_api.h>

#include "hashers/wrap.h"

namespace xxh {

// Hands `state` to `object` (napi_wrap) and, where the runtime allows it,
// tracks it. On failure the state is freed and napi_wrap's status returned.
napi_status attach_native_state(napi_env env, napi_value object, StateHeader* state);

// The finalizer of every wrap: frees the state, and forgets it if tracked.
void finalize_native_state(napi_env env, void* data, void* hint);

}  // namespace xxh
