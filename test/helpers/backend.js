'use strict';

// Which backend this run of the tests is against: 'wasm' when
// XXHASH_NAPI_BACKEND=wasm forces the WebAssembly build (npm run test:wasm),
// else 'native'. What only the native add-on has (fault injection, the XXH3
// code paths chosen by CPU, its binary and symbols, what its own allocator
// does) is skipped against the WebAssembly one, with `nativeOnly(what)` as
// node:test's `skip` value: false against the native add-on, otherwise the
// reason.

const backend = process.env.XXHASH_NAPI_BACKEND === 'wasm' ? 'wasm' : 'native';

function nativeOnly(what) {
  return backend === 'wasm' && `${what}: only the native add-on has it, and this run is against the WebAssembly backend`;
}

module.exports = { backend, nativeOnly };
