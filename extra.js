'use strict';
// xxhash-napi/extra: streaming XXH3-128 (Xxh128, from its own native add-on,
// built from the same layers as the main one), the canonical forms of a hash
// (toHex, toBuffer) and hashing of files and streams in bounded memory.
const { Xxh128 } = require('./lib/algorithms.js');
const { toHex, toBuffer } = require('./lib/canonical.js');
const { hashFile, hashFileSync } = require('./lib/files.js');
const { hashStream } = require('./lib/streams.js');

module.exports = { Xxh128, toHex, toBuffer, hashFile, hashFileSync, hashStream };
