'use strict';
// xxhash-napi/extra: streaming XXH3-128 (Xxh128, from the extra add-on,
// built from the same layers as the main one), the canonical forms of a hash
// (toHex, toBuffer), hashing of files, streams and Blobs in bounded memory, and
// hashers shaped as node:crypto's, with one-shot output forms and saved states,
// and which backend runs the module here.
const { Xxh128 } = require('./lib/algorithms.js');
const { toHex, toBuffer } = require('./lib/canonical.js');
const { hashFile, hashFiles, hashFileSync } = require('./lib/files.js');
const { hashStream, hashBlob } = require('./lib/streams.js');
const { createHash, XxHash, Xxh32Hash, Xxh64Hash, Xxh3Hash, Xxh128Hash } = require('./lib/crypto-hash.js');
const { restore } = require('./lib/saved-state.js');
const { hash } = require('./lib/hash.js');
// 'native' or 'wasm' (both add-ons from one backend), or 'mixed': the main
// add-on native, the extra one the WebAssembly build after a warning.
const { backend } = require('./lib/backend/extra.js');

module.exports = { Xxh128, toHex, toBuffer, hashFile, hashFileSync, hashStream, hashBlob, hashFiles,
  createHash, XxHash, Xxh32Hash, Xxh64Hash, Xxh3Hash, Xxh128Hash, restore, hash, backend };
