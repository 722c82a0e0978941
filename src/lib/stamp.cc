// The package version the add-on was built from, as bytes the loader finds
// in the file before it hands the file to the system's loader
// (lib/backend/stamp.js): an add-on left in build/ by another version of the
// package is skipped as stale rather than loaded against JavaScript it does
// not match. Nothing refers to it; the link keeps it (-Wl,--undefined), and
// it stays out of the exported symbols (hidden, and the version script).
#ifndef XXH_ADDON_VERSION
#error "XXH_ADDON_VERSION is set by CMakeLists.txt from package.json"
#endif

extern "C" __attribute__((used, visibility("hidden"))) const char xxh_addon_stamp[] =
    "xxhash-napi build stamp: " XXH_ADDON_VERSION;
