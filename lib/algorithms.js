'use strict';
// The algorithms xxhash-napi/extra hashes files and streams with, by name, and
// the hasher an options object asks for.
const { Xxh32, Xxh64, xxh3 } = require('../index.js');
const { Xxh128 } = require('../loader.js').load('xxhash_extra');
const { describe, rangeError, typeError } = require('./errors.js');
const { DEFAULT_CHUNK, MAX_CHUNK } = require('./chunks.js');

const SECRET_SIZE = 192;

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

module.exports = { Xxh128, hasherFor };
