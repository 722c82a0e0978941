'use strict';
// Files hashed by the extra add-on, a batch at a time, on libuv's pool: one
// hand-off between threads for a whole batch of small files (see
// src/files/batch.cc). What the add-on hands back open (a large file, one
// of unknown size, a FIFO) is read in JavaScript (reading.js). Where the
// add-on has no batches (the WebAssembly backend), each file is opened and
// measured by fs, then read the same way.
const fs = require('node:fs');
const { isUint8Array } = require('node:util').types;
const { native, batches } = require('./native.js');
const { changedError, memoryError, systemError } = require('./file-errors.js');
const { typeError, describe } = require('./errors.js');

const WORDS = 6;
const STEPS = ['open', 'fstat', 'read', 'close'];
// Files below this size (and below the chunk size) are read whole on the pool.
const NATIVE_LIMIT = 1024 * 1024;
const MASK64 = (1n << 64n) - 1n;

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
  if (path.length === 0) return systemError(2, 'open', path);
  return Object.assign(new TypeError(`${caller}: a path must hold no NUL byte`), { code: 'ERR_INVALID_ARG_VALUE' });
}

const seedOf = (spec) => (spec.seed === undefined ? undefined : typeof spec.seed === 'number' ? BigInt(spec.seed >>> 0) : spec.seed);

// Each entry of `paths` as { hash } or { error } or { open } (an open file
// for reading.js), from one batch of the add-on.
async function nativeBatch(caller, paths, spec) {
  const entries = new Array(paths.length);
  const valid = [];
  const parts = [];
  let length = 0;
  for (let i = 0; i < paths.length; i++) {
    const bytes = typeof paths[i] === 'string' || isUint8Array(paths[i]) ? pathBytes(paths[i]) : null;
    if (bytes === null) {
      entries[i] = { error: badPath(caller, paths[i]) };
      continue;
    }
    valid.push(i);
    parts.push(bytes);
    length += bytes.length + 1;
  }
  if (valid.length === 0) return entries;
  const joined = Buffer.allocUnsafe(length);
  let at = 0;
  for (const bytes of parts) {
    joined.set(bytes, at);
    at += bytes.length;
    joined[at++] = 0;
  }
  const out = new BigUint64Array(valid.length * WORDS);
  const limit = Math.min(spec.chunkSize, NATIVE_LIMIT);
  // `joined` and `out` are read and written on the pool until the promise
  // settles: both are used after it, so that the collector keeps them.
  const held = { joined, out };
  await native.hashFileBatch(joined, valid.length, spec.index, seedOf(spec), spec.secret, limit, new Uint8Array(out.buffer));
  if (held.joined.length !== length) throw new Error('hashFileBatch: the paths changed while hashed');
  for (let k = 0; k < valid.length; k++) {
    const i = valid[k];
    const r = k * WORDS;
    const path = paths[i];
    const kind = out[r];
    if (kind === 0n) {
      entries[i] = { hash: spec.index === 0 ? Number(out[r + 1]) : spec.index === 3 ? (out[r + 2] << 64n) | out[r + 1] : out[r + 1] };
    } else if (kind === 1n) {
      const step = Number(out[r + 2]);
      const error = step === 5 ? changedError(caller, path) : step === 4 ? memoryError(caller, path, 'file-sized')
        : systemError(Number(out[r + 1]), STEPS[step], path);
      entries[i] = { error };
    } else {
      entries[i] = {
        open: {
          fd: Number(out[r + 1]), path, size: Number(out[r + 2]),
          mtimeNs: (out[r + 3] * 1000000000n + out[r + 4]) & MASK64, mode: Number(out[r + 5]),
        },
      };
    }
  }
  return entries;
}

// The same, through fs, for an add-on without batches.
function openOne(caller, path) {
  return new Promise((resolve) => {
    const bytes = typeof path === 'string' || isUint8Array(path) ? pathBytes(path) : null;
    if (bytes === null) return resolve({ error: badPath(caller, path) });
    fs.open(path, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK | fs.constants.O_NOCTTY, (openError, fd) => {
      if (openError) return resolve({ error: openError });
      fs.fstat(fd, { bigint: true }, (statError, stat) => {
        if (statError || stat.isDirectory()) {
          const error = statError || systemError(21, 'read', path);
          return fs.close(fd, () => resolve({ error }));
        }
        resolve({ open: { fd, path, size: Number(stat.size), mtimeNs: stat.mtimeNs, mode: Number(stat.mode) } });
      });
    });
  });
}

function hashBatch(caller, paths, spec) {
  if (batches) return nativeBatch(caller, paths, spec);
  return Promise.all(paths.map((path) => openOne(caller, path)));
}

module.exports = { hashBatch, batches };
