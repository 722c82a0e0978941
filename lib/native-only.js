'use strict';
// What only the native add-on has: where the WebAssembly backend runs, the
// call says so, rather than failing on a function that is not there.
function nativeOnly(what) {
  const error = new Error(`${what} needs the native add-on, and this process runs the WebAssembly backend ` +
    "(require('xxhash-napi/extra').backend is 'wasm')");
  error.code = 'ERR_XXHASH_NATIVE_ONLY';
  return error;
}

module.exports = { nativeOnly };
