// Keeps the DLL loaded for the life of the process, as -z nodelete does for
// the ELF builds: Node unloads an add-on with the last environment that used
// it (a worker's, say), while mimalloc's per-thread cleanup, registered with
// the OS, still points into it, and the next worker loads it afresh.
#include <windows.h>

namespace {

struct PinSelf {
  PinSelf() {
    HMODULE self = nullptr;
    // Any address inside the DLL names it (this object's, here). Should it
    // fail, the DLL is merely left unpinned.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(this), &self);
  }
};

// Constructed when the DLL loads, before Node calls its entry.
const PinSelf pin_self;

}  // namespace
