'use strict';
// The algorithms xxhash-napi/extra hashes files and streams with, by name, and
// the hasher an options object asks for.
const { isUint8Array } = require('node:util').types;
const { Xxh32, Xxh64, xxh3 } = require('../index.js');
const { Xxh128 } = require('./native.js').native;
const { describe, rangeError, typeError } = require('./errors.js');
const { DEFAULT_CHUNK, MAX_CHUNK } = require('./chunks.js');

const SECRET_SIZE = 192;

// `index` is the add-on's number for the algorithm in file batches.
const ALGORITHMS = {
  xxh32: { index: 0, seed: 'number', withSeed: (seed) => new Xxh32(seed) },
  xxh64: { index: 1, seed: 'bigint', withSeed: (seed) => new Xxh64(seed) },
  xxh3: { index: 2, seed: 'bigint', withSeed: (seed) => xxh3.Xxh3.withSeed(seed), withSecret: (s) => xxh3.Xxh3.withSecret(s) },
  xxh128: { index: 3, seed: 'bigint', withSeed: (seed) => Xxh128.withSeed(seed), withSecret: (s) => Xxh128.withSecret(s) },
};
const NAMES = Object.keys(ALGORITHMS).map((name) => `'${name}'`).join(', ');

const own = (options, key) => (Object.prototype.hasOwnProperty.call(options, key) ? options[key] : undefined);

// What `options` asks of `algorithm`, every check made before any file is
// opened: { name, index, seed, secret, chunkSize, options, newHasher() },
// `options` holding the values of the `extra` keys allowed beside the seed,
// the secret and (with `withChunkSize`) the chunk size. Only the options'
// own properties count: nothing set on Object.prototype changes a hash.
function hashJob(caller, algorithm, options, withChunkSize, extra = []) {
  if (typeof algorithm !== 'string' || !Object.prototype.hasOwnProperty.call(ALGORITHMS, algorithm)) {
    throw typeError(`${caller}: algorithm must be one of ${NAMES}, got ${describe(algorithm)}`);
  }
  const algo = ALGORITHMS[algorithm];
  const job = {
    name: algorithm, index: algo.index, seed: undefined, secret: undefined, chunkSize: DEFAULT_CHUNK, options: Object.create(null),
  };
  job.newHasher = () => (job.secret ? algo.withSecret(job.secret) : algo.withSeed(job.seed));
  if (options === undefined || options === null) return job;
  if (typeof options !== 'object') throw typeError(`${caller}: options must be an object, got ${describe(options)}`);
  const known = [...(withChunkSize ? ['seed', 'secret', 'chunkSize'] : ['seed', 'secret']), ...extra];
  for (const key of Object.keys(options)) {
    if (!known.includes(key)) {
      throw typeError(`${caller}: unknown option '${describe(key).slice(1, -1)}' (known: ${known.join(', ')})`);
    }
  }
  const seed = own(options, 'seed');
  const secret = own(options, 'secret');
  const chunkSize = withChunkSize ? own(options, 'chunkSize') : undefined;
  for (const key of extra) job.options[key] = own(options, key);
  if (chunkSize !== undefined) {
    if (!Number.isSafeInteger(chunkSize) || chunkSize < 1 || chunkSize > MAX_CHUNK) {
      const what = typeof chunkSize === 'number' ? rangeError : typeError;
      throw what(`${caller}: chunkSize must be an integer from 1 to ${MAX_CHUNK} (1 GiB), got ${describe(chunkSize)}`);
    }
    job.chunkSize = chunkSize;
  }
  if (secret !== undefined) {
    if (seed !== undefined) throw typeError(`${caller}: give a seed or a secret, not both`);
    if (!algo.withSecret) throw typeError(`${caller}: ${algorithm} takes no secret, only a seed`);
    if (!isUint8Array(secret)) throw typeError(`${caller}: secret must be a Uint8Array, got ${describe(secret)}`);
    if (secret.length !== SECRET_SIZE) {
      throw rangeError(`${caller}: secret must be exactly ${SECRET_SIZE} bytes, got ${secret.length}`);
    }
    // A copy: the caller may change theirs while files are still read.
    job.secret = new Uint8Array(secret);
    return job;
  }
  if (seed !== undefined && seed !== null && typeof seed !== algo.seed) {
    throw typeError(`${caller}: the seed of ${algorithm} is a ${algo.seed === 'number' ? 'number' : 'BigInt'}, got ${describe(seed)}`);
  }
  job.seed = seed === null ? undefined : seed;
  return job;
}

// A new hasher for `algorithm` with the seed or secret of `options`, and the
// chunk size (for files).
function hasherFor(caller, algorithm, options, withChunkSize) {
  const job = hashJob(caller, algorithm, options, withChunkSize);
  return { hasher: job.newHasher(), chunkSize: job.chunkSize };
}

module.exports = { Xxh128, hasherFor, hashJob };
