'use strict';
// The extra add-on's primitives, from whichever backend the loader chose:
// the encoded one-shot functions, Xxh128, Hasher, and, where the native
// add-on has them, the file batches on libuv's pool.
const { load, backendOf } = require('../../loader.js');

const addon = load('xxhash_extra');

module.exports = { addon, batches: typeof addon.hashFileBatch === 'function', backend: backendOf('xxhash_extra') };
