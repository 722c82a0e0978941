'use strict';
// Files hashed by the extra add-on, a batch at a time, on libuv's pool: one
// hand-off between threads for a whole batch of small files (see
// src/files/batch.cc). The add-on closes every file it opens; what it does
// not hash (a large file, one of unknown size, a FIFO, a device, one it
// found no buffer for, and one it could not open for want of descriptors)
// it leaves to JavaScript, which opens and reads it through fs
// (reading.js). Where the add-on has no batches (the WebAssembly backend,
// Windows), every file is left so.
const { isUint8Array } = require('node:util').types;
const { addon, batches } = require('./backend/extra.js');
const { ALGORITHM_NUMBERS, RECORD, STEPS } = require('./protocol.js');
const { changedError, outOfDescriptors, systemError } = require('./file-errors.js');
const { typeError, describe } = require('./errors.js');

const WORDS = RECORD.words;
const OPEN = STEPS.indexOf('open');
const CHANGED = STEPS.indexOf('changed');
const { xxh32: XXH32, xxh128: XXH128 } = ALGORITHM_NUMBERS;
// Files below this size (and below the chunk size) are read whole on the pool.
const NATIVE_LIMIT = 1024 * 1024;
const NUL = Buffer.alloc(1);

// The bytes of a path, or null if it cannot name a file.
function pathBytes(path) {
  const bytes = typeof path === 'string' ? Buffer.from(path) : path;
  return bytes.length > 0 && bytes.indexOf(0) < 0 ? bytes : null;
}

// As fs refuses it: an empty path names no file; one with a NUL byte is
// not a path.
function badPath(caller, path) {
  if (typeof path !== 'string' && !isUint8Array(path)) {
    return typeError(`${caller}: a path is a string, a Buffer or a Uint8Array, got ${describe(path)}`);
  }
  if (path.length === 0) return systemError('ENOENT', 'open', path);
  return Object.assign(new TypeError(`${caller}: a path must hold no NUL byte`), { code: 'ERR_INVALID_ARG_VALUE' });
}

const seedOf = (job) => (job.seed === undefined ? undefined : typeof job.seed === 'number' ? BigInt(job.seed >>> 0) : job.seed);

// Each entry of `paths` as { path, hash } or { path, error } or
// { path, read: true } (for reading.js), from one batch of the add-on.
// `released()` is called as soon as the pool is done with it, before the
// records are read.
async function nativeBatch(caller, paths, job, released) {
  const entries = new Array(paths.length);
  let valid = null;
  let joined = null;
  // Strings only, the common case: joined and encoded in one call.
  if (paths.every((path) => typeof path === 'string' && path.length > 0 && !path.includes('\0'))) {
    joined = Buffer.from(`${paths.join('\0')}\0`);
    valid = paths.map((_, i) => i);
  }
  if (valid === null) {
    valid = [];
    const parts = [];
    for (let i = 0; i < paths.length; i++) {
      const path = paths[i];
      const bytes = typeof path === 'string' || isUint8Array(path) ? pathBytes(path) : null;
      if (bytes === null) {
        entries[i] = { path, error: badPath(caller, path) };
      } else {
        valid.push(i);
        parts.push(bytes, NUL);
      }
    }
    if (valid.length === 0) {
      released();
      return entries;
    }
    joined = Buffer.concat(parts);
  }
  const out = new BigUint64Array(valid.length * WORDS);
  const words = new Uint32Array(out.buffer);
  const limit = Math.min(job.chunkSize, NATIVE_LIMIT);
  // The add-on copies the paths and holds `out` while it writes it.
  try {
    await addon.hashFileBatch(joined, valid.length, job.number, seedOf(job), job.secret, limit, new Uint8Array(out.buffer));
  } finally {
    released();
  }
  // Words are read as 32-bit halves (little-endian) where they fit, so that
  // only a hash becomes a BigInt.
  for (let k = 0; k < valid.length; k++) {
    const i = valid[k];
    const r = k * WORDS;
    const w = r * 2;
    const path = paths[i];
    const kind = words[w];
    if (kind === RECORD.hashed) {
      entries[i] = { path, hash: job.number === XXH32 ? words[w + 2] : job.number === XXH128 ? (out[r + 2] << 64n) | out[r + 1] : out[r + 1] };
    } else if (kind === RECORD.failed) {
      const errno = words[w + 2];
      const step = words[w + 4];
      // Out of descriptors: JavaScript's open waits for one to free up.
      if (step === OPEN && outOfDescriptors(errno)) {
        entries[i] = { path, read: true };
        continue;
      }
      const error = step === CHANGED ? changedError(caller, path) : systemError(errno, STEPS[step], path);
      entries[i] = { path, error };
    } else {
      entries[i] = { path, read: true };
    }
  }
  return entries;
}

// Each entry of `paths`, for a backend without batches: all left to reading.js.
function plainBatch(caller, paths) {
  return paths.map((path) => {
    const bytes = typeof path === 'string' || isUint8Array(path) ? pathBytes(path) : null;
    return bytes === null ? { path, error: badPath(caller, path) } : { path, read: true };
  });
}

// A promise of the entries of `paths`, settled once the pool is done with them.
function hashBatch(caller, paths, job, released = () => {}) {
  if (batches) return nativeBatch(caller, paths, job, released);
  return Promise.resolve(plainBatch(caller, paths));
}

module.exports = { hashBatch, batches };
