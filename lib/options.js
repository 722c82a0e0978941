'use strict';
// The options of every xxhash-napi/extra entry point, read one way: only an
// options object's own properties count (nothing set on Object.prototype
// changes a hash), and each mistake gets one answer, whichever function it
// was made in: an algorithm, a seed or a secret is refused with the same
// error everywhere.
const { ALGORITHMS, algorithmNamed, NAMES, SECRET_SIZE } = require('./algorithms.js');
const { incompatibleOptions, invalidArgType, invalidArgValue, outOfRange } = require('./node-errors.js');

const { hasOwn } = Object;

// The value of `key` when `options` has it as its own, else undefined.
const own = (options, key) => (hasOwn(options, key) ? options[key] : undefined);

// The entry of `algorithm`, or why not.
function checkedAlgorithm(algorithm) {
  const entry = algorithmNamed(algorithm);
  if (entry !== undefined) return entry;
  if (typeof algorithm !== 'string') throw invalidArgType('algorithm', 'of type string', algorithm);
  throw invalidArgValue('algorithm', algorithm, `must be one of ${NAMES}`);
}

// `options` as an object to read, or null for none.
function checkedOptions(options) {
  if (options === undefined || options === null) return null;
  if (typeof options !== 'object') throw invalidArgType('options', 'of type object', options);
  return options;
}

// Refuses an own key of `options` that is not in `known`.
function checkKnown(options, known) {
  for (const key of Object.keys(options)) {
    if (known.includes(key)) continue;
    const shown = key.length > 40 ? `${key.slice(0, 40)}...` : key;
    throw invalidArgValue('options', key, `has no option named '${shown}' (known: ${known.join(', ')})`);
  }
}

const SEED_RANGES = { number: 'an integer >= 0 and <= 4294967295', bigint: '>= 0n and <= 2n ** 64n - 1n' };

// A seed for `algo`: undefined for none (undefined or null), else one of its
// type and range.
function checkedSeed(algo, seed) {
  if (seed === undefined || seed === null) return undefined;
  if (typeof seed !== algo.seed) throw invalidArgType('options.seed', `of type ${algo.seed} for ${algo.name}`, seed);
  if (seed < 0 || seed > algo.maxSeed || (algo.seed === 'number' && !Number.isInteger(seed))) {
    throw outOfRange('options.seed', SEED_RANGES[algo.seed], seed);
  }
  return seed;
}

// A secret for `algo` (given with no seed): undefined for none, else a copy
// of its bytes, so that a caller changing theirs changes nothing here. A
// streaming hasher keeps its secret whole: exactly SECRET_SIZE bytes.
function checkedSecret(algo, secret, seed) {
  if (secret === undefined || secret === null) return undefined;
  if (seed !== undefined && seed !== null) throw incompatibleOptions('seed', 'secret');
  if (!algo.secret) throw invalidArgValue('options.secret', secret, `is not taken by ${algo.name}: only xxh3 and xxh128 take a secret`);
  if (!ArrayBuffer.isView(secret)) throw invalidArgType('options.secret', 'an instance of Buffer, TypedArray, or DataView', secret);
  if (secret.byteLength !== SECRET_SIZE) throw outOfRange('options.secret.byteLength', `${SECRET_SIZE}`, secret.byteLength);
  return new Uint8Array(secret.buffer, secret.byteOffset, secret.byteLength).slice();
}

// { seed, secret } of `options` for `algo`, checked: at most one is defined.
function seedOrSecret(algo, options) {
  if (options === null) return { seed: undefined, secret: undefined };
  const seed = own(options, 'seed');
  const secret = checkedSecret(algo, own(options, 'secret'), seed);
  return { seed: secret === undefined ? checkedSeed(algo, seed) : undefined, secret };
}

module.exports = { ALGORITHMS, own, checkedAlgorithm, checkedOptions, checkKnown, checkedSeed, checkedSecret, seedOrSecret };
