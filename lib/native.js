'use strict';
// The extra add-on as the loader gives it: the native one, with file
// hashing on libuv's pool (hashFileBatch, fileBuffers), or the WebAssembly
// backend's, which has only the streaming class; what uses the file
// functions checks that they are there.
const native = require('../loader.js').load('xxhash_extra');

module.exports = { native, batches: typeof native.hashFileBatch === 'function' };
