'use strict';
// xxhash-napi/extra: streaming XXH3-128 (Xxh128, from its own native add-on,
// built from the same layers as the main one), the canonical forms of a hash
// (toHex, toBuffer) and hashing of files and streams in bounded memory.
const fs = require('node:fs');
const { Xxh32, Xxh64, xxh3 } = require('./index.js');
const { Xxh128 } = require('./loader.js').load('xxhash_extra');

const KiB = 1024;
const MiB = 1024 * KiB;
// Chosen by measurement (`npm run bench -- --files`, and each file reader
// alone, on 1 GiB files in the page cache): 512 KiB reads into a ring of 12
// buffers, so that while this thread hashes one chunk, up to 11 reads wait
// for or run on libuv's pool (4 threads by default). A shallower ring leaves
// the pool idle between callbacks, and each read costs a hand-off between
// threads, so chunks are not made smaller; a larger ring gained little and
// costs memory.
const DEFAULT_CHUNK = 512 * KiB;
const RING_BUFFERS = 12;
// The ring never holds more than this, unless two chunks are larger.
const RING_BYTES = 6 * MiB;
const MAX_CHUNK = 1024 * MiB;
const SECRET_SIZE = 192;

// ---- errors -------------------------------------------------------------------

function typeError(message) {
  return Object.assign(new TypeError(message), { code: 'ERR_INVALID_ARG_TYPE' });
}

function rangeError(message) {
  return Object.assign(new RangeError(message), { code: 'ERR_OUT_OF_RANGE' });
}

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'bigint') return `${value}n`;
  if (typeof value === 'number') return String(value);
  if (typeof value === 'string') return JSON.stringify(value.length > 40 ? `${value.slice(0, 40)}...` : value);
  if (typeof value === 'function') return 'a function';
  if (typeof value === 'object') return `an object (${value.constructor ? value.constructor.name : 'no prototype'})`;
  return typeof value;
}

// ---- canonical forms ----------------------------------------------------------

const WIDTHS = [32, 64, 128];

// The hash as a BigInt below 2^bits, after checking both arguments.
function checkedHash(caller, hash, bits) {
  let width = bits;
  if (width === undefined) {
    if (typeof hash !== 'number') {
      throw typeError(`${caller}: bits (32, 64 or 128) is needed for a ${typeof hash} hash; it may be left out only for a number`);
    }
    width = 32;
  }
  if (typeof width !== 'number') throw typeError(`${caller}: bits must be the number 32, 64 or 128, got ${describe(width)}`);
  if (!WIDTHS.includes(width)) throw rangeError(`${caller}: bits must be 32, 64 or 128, got ${describe(width)}`);
  let value;
  if (typeof hash === 'bigint') {
    value = hash;
  } else if (typeof hash === 'number') {
    if (!Number.isInteger(hash)) throw rangeError(`${caller}: a hash is an integer, got ${describe(hash)}`);
    if (!Number.isSafeInteger(hash) && hash > 0) {
      throw rangeError(`${caller}: ${describe(hash)} is past 2^53 and has lost its low bits; pass the hash as a BigInt`);
    }
    value = BigInt(hash);
  } else {
    throw typeError(`${caller}: a hash is a number or a BigInt, got ${describe(hash)}`);
  }
  if (value < 0n) throw rangeError(`${caller}: a hash is never negative, got ${describe(hash)}`);
  if (value >> BigInt(width) !== 0n) throw rangeError(`${caller}: ${describe(hash)} does not fit in ${width} bits`);
  return { value, width };
}

// Zero-padded lower-case hex, as xxhsum prints a hash.
function toHex(hash, bits) {
  const { value, width } = checkedHash('toHex', hash, bits);
  return value.toString(16).padStart(width / 4, '0');
}

// A new Buffer of the hash's canonical (big-endian) bytes.
function toBuffer(hash, bits) {
  const { value, width } = checkedHash('toBuffer', hash, bits);
  const out = Buffer.alloc(width / 8);
  if (width === 32) out.writeUInt32BE(Number(value));
  else if (width === 64) out.writeBigUInt64BE(value);
  else {
    out.writeBigUInt64BE(value >> 64n, 0);
    out.writeBigUInt64BE(BigInt.asUintN(64, value), 8);
  }
  return out;
}

// ---- algorithms and options ---------------------------------------------------

const ALGORITHMS = {
  xxh32: { seed: 'number', withSeed: (seed) => new Xxh32(seed) },
  xxh64: { seed: 'bigint', withSeed: (seed) => new Xxh64(seed) },
  xxh3: { seed: 'bigint', withSeed: (seed) => xxh3.Xxh3.withSeed(seed), withSecret: (s) => xxh3.Xxh3.withSecret(s) },
  xxh128: { seed: 'bigint', withSeed: (seed) => Xxh128.withSeed(seed), withSecret: (s) => Xxh128.withSecret(s) },
};
const NAMES = Object.keys(ALGORITHMS).map((name) => `'${name}'`).join(', ');

// A new hasher for `algorithm` with the seed or secret of `options`, and the
// chunk size (for files). Every check is made before any file is opened.
function hasherFor(caller, algorithm, options, withChunkSize) {
  if (typeof algorithm !== 'string' || !Object.prototype.hasOwnProperty.call(ALGORITHMS, algorithm)) {
    throw typeError(`${caller}: algorithm must be one of ${NAMES}, got ${describe(algorithm)}`);
  }
  const algo = ALGORITHMS[algorithm];
  if (options === undefined || options === null) return { hasher: algo.withSeed(), chunkSize: DEFAULT_CHUNK };
  if (typeof options !== 'object') throw typeError(`${caller}: options must be an object, got ${describe(options)}`);
  const known = withChunkSize ? ['seed', 'secret', 'chunkSize'] : ['seed', 'secret'];
  for (const key of Object.keys(options)) {
    if (!known.includes(key)) throw typeError(`${caller}: unknown option '${key}' (known: ${known.join(', ')})`);
  }
  const { seed, secret, chunkSize = DEFAULT_CHUNK } = options;
  if (withChunkSize && (!Number.isSafeInteger(chunkSize) || chunkSize < 1 || chunkSize > MAX_CHUNK)) {
    const what = typeof chunkSize === 'number' ? rangeError : typeError;
    throw what(`${caller}: chunkSize must be an integer from 1 to ${MAX_CHUNK} (1 GiB), got ${describe(chunkSize)}`);
  }
  if (secret !== undefined) {
    if (seed !== undefined) throw typeError(`${caller}: give a seed or a secret, not both`);
    if (!algo.withSecret) throw typeError(`${caller}: ${algorithm} takes no secret, only a seed`);
    if (!(secret instanceof Uint8Array)) throw typeError(`${caller}: secret must be a Uint8Array, got ${describe(secret)}`);
    if (secret.length !== SECRET_SIZE) {
      throw rangeError(`${caller}: secret must be exactly ${SECRET_SIZE} bytes, got ${secret.length}`);
    }
    return { hasher: algo.withSecret(secret), chunkSize };
  }
  if (seed !== undefined && seed !== null && typeof seed !== algo.seed) {
    throw typeError(`${caller}: the seed of ${algorithm} is a ${algo.seed === 'number' ? 'number' : 'BigInt'}, got ${describe(seed)}`);
  }
  return { hasher: algo.withSeed(seed), chunkSize };
}

// ---- files --------------------------------------------------------------------

// Reads the open file `fd` chunk by chunk into a ring of reused buffers,
// handing each chunk, in order, to `consume` on this thread while the reads
// of the next ones run on libuv's thread pool. A regular file is read at
// explicit positions, several chunks at once; anything else (a pipe, a
// device) one read after another. A chunk is full or the file's last: a
// short read is followed by another until the chunk is full or a read gives
// nothing. `done(error)` comes once, after every read has returned, so the
// caller may close the file then.
function readChunks(fd, positioned, chunkSize, consume, done) {
  const depth = positioned ? Math.max(2, Math.min(RING_BUFFERS, Math.floor(RING_BYTES / chunkSize))) : 2;
  const slots = [];
  for (let i = 0; i < depth; i++) slots.push({ buffer: Buffer.allocUnsafeSlow(chunkSize), chunk: -1, filled: 0, ready: false });
  let nextChunk = 0; // the next chunk to start reading
  let nextConsumed = 0; // the next chunk to hand over
  let lastChunk = Infinity; // once known: the chunk at which the file ends
  let reading = 0; // reads in flight
  let failure = null;
  let finished = false;

  const readInto = (slot) => {
    reading++;
    const position = positioned ? slot.chunk * chunkSize + slot.filled : -1;
    fs.read(fd, slot.buffer, slot.filled, chunkSize - slot.filled, position, (error, bytes) => {
      reading--;
      if (error) {
        if (failure === null) failure = error;
      } else if (bytes === 0) {
        slot.ready = true;
        if (slot.chunk < lastChunk) lastChunk = slot.chunk;
      } else {
        slot.filled += bytes;
        if (slot.filled === chunkSize) slot.ready = true;
        else if (failure === null) readInto(slot);
      }
      step();
    });
  };

  // Starts the next chunk in its slot, if that slot is free and the file may
  // go on. A sequential reader keeps one read in flight at a time.
  const startNext = () => {
    while (nextChunk <= lastChunk && nextChunk < nextConsumed + depth && (positioned || reading === 0)) {
      const slot = slots[nextChunk % depth];
      slot.chunk = nextChunk++;
      slot.filled = 0;
      slot.ready = false;
      readInto(slot);
    }
  };

  const step = () => {
    if (finished) return;
    while (failure === null && nextConsumed <= lastChunk) {
      const slot = slots[nextConsumed % depth];
      if (slot.chunk !== nextConsumed || !slot.ready) break;
      // The other slots are refilled before this one is hashed, so the pool
      // reads on while this thread hashes; this one is refilled after.
      startNext();
      if (slot.filled > 0) {
        try {
          consume(slot.filled === chunkSize ? slot.buffer : slot.buffer.subarray(0, slot.filled));
        } catch (error) {
          failure = error;
        }
      }
      nextConsumed++;
      if (slot.chunk === lastChunk) break;
    }
    if (failure === null && nextConsumed <= lastChunk) startNext();
    if (reading === 0 && (failure !== null || nextConsumed > lastChunk)) {
      finished = true;
      done(failure);
    }
  };

  startNext();
}

function hashFile(path, algorithm, options) {
  return new Promise((resolve, reject) => {
    const { hasher, chunkSize } = hasherFor('hashFile', algorithm, options, true);
    fs.open(path, 'r', (openError, fd) => {
      if (openError) return reject(openError);
      const close = (error, hash) => fs.close(fd, (closeError) => {
        if (error || closeError) reject(error || closeError);
        else resolve(hash);
      });
      fs.fstat(fd, (statError, stat) => {
        if (statError) return close(statError);
        readChunks(fd, stat.isFile(), chunkSize, (chunk) => hasher.update(chunk), (error) => {
          if (error) return close(error);
          let hash;
          try {
            hash = hasher.digest();
          } catch (digestError) {
            return close(digestError);
          }
          return close(null, hash);
        });
      });
    });
  });
}

// The same, with one buffer and blocking reads, for scripts.
function hashFileSync(path, algorithm, options) {
  const { hasher, chunkSize } = hasherFor('hashFileSync', algorithm, options, true);
  const fd = fs.openSync(path, 'r');
  try {
    const buffer = Buffer.allocUnsafeSlow(chunkSize);
    for (let bytes; (bytes = fs.readSync(fd, buffer, 0, chunkSize, null)) > 0;) {
      hasher.update(bytes === chunkSize ? buffer : buffer.subarray(0, bytes));
    }
    return hasher.digest();
  } finally {
    fs.closeSync(fd);
  }
}

// ---- streams ------------------------------------------------------------------

// Any async iterable of Buffers, Uint8Arrays or strings (hashed as their UTF-8
// bytes): a Node.js Readable, a web ReadableStream, an async generator.
async function hashStream(readable, algorithm, options) {
  const { hasher } = hasherFor('hashStream', algorithm, options, false);
  if (readable === null || typeof readable !== 'object' || typeof readable[Symbol.asyncIterator] !== 'function') {
    throw typeError(`hashStream: readable must be a readable stream (an async iterable), got ${describe(readable)}`);
  }
  for await (const chunk of readable) {
    if (typeof chunk !== 'string' && !(chunk instanceof Uint8Array)) {
      throw typeError(`hashStream: the stream gave ${describe(chunk)}; only Buffers, Uint8Arrays and strings are hashed`);
    }
    hasher.update(chunk);
  }
  return hasher.digest();
}

module.exports = { Xxh128, toHex, toBuffer, hashFile, hashFileSync, hashStream };
