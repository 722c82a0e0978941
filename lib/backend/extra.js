'use strict';
// The extra add-on's primitives, from whichever backend the loader chose:
// the encoded one-shot functions, Xxh128, Hasher, and, where the native
// add-on has them, the file batches on libuv's pool.
//
// `backend` (require('xxhash-napi/extra').backend): 'native' when both
// add-ons are native, 'wasm' when both are the WebAssembly build, 'mixed'
// when the main add-on is native and the extra one the WebAssembly build
// (its native binary failed; the loader warned).
const { load, backendOf } = require('./loader.js');

const addon = load('xxhash_extra');
const both = [backendOf('xxhash'), backendOf('xxhash_extra')];

module.exports = {
  addon,
  batches: typeof addon.hashFileBatch === 'function',
  backend: both[0] === both[1] ? both[1] : 'mixed',
};
