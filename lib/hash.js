'use strict';
// hash(input, algorithm, { seed, secret, encoding }): one call for a one-shot
// hash in the form asked for. No encoding gives today's number or BigInt
// (the main module's functions); 'hex', 'base64', 'base64url' and 'buffer'
// come from the extra add-on's encoded functions, which write the canonical
// form themselves, so that hex costs about what a BigInt does.
const main = require('./backend/main.js');
const { encoded } = require('./backend/extra.js').addon;
const { ALGORITHMS, checkedAlgorithm, checkedOptions, checkKnown, checkedSeed, own } = require('./options.js');
const { incompatibleOptions, invalidArgValue } = require('./node-errors.js');

const MAX_SEED64 = ALGORITHMS.xxh64.maxSeed;

// The add-on's form numbers; hex is the one passed without a number.
// Switches, not lookups in an object without a prototype: such an object is
// a dictionary, whose lookup costs a fair share of a short hash.
function formOf(encoding) {
  switch (encoding) {
    case 'hex': return 0;
    case 'base64': return 1;
    case 'base64url': return 2;
    case 'buffer': return 3;
    default: return undefined;
  }
}
const FORM_NAMES = "'hex', 'base64', 'base64url', 'buffer'";

// Every entry has the same shape, so that the calls below see one.
const XXH32 = { algo: ALGORITHMS.xxh32, plain: main.xxh32, encoded: encoded.xxh32, plainSecret: undefined, encodedSecret: undefined };
const XXH64 = { algo: ALGORITHMS.xxh64, plain: main.xxh64, encoded: encoded.xxh64, plainSecret: undefined, encodedSecret: undefined };
const XXH3 = {
  algo: ALGORITHMS.xxh3, plain: main.xxh3.xxh64, encoded: encoded.xxh3,
  plainSecret: main.xxh3.xxh64WithSecret, encodedSecret: encoded.xxh3WithSecret,
};
const XXH128 = {
  algo: ALGORITHMS.xxh128, plain: main.xxh3.xxh128, encoded: encoded.xxh128,
  plainSecret: main.xxh3.xxh128WithSecret, encodedSecret: encoded.xxh128WithSecret,
};
function entryOf(algorithm) {
  switch (algorithm) {
    case 'xxh3': return XXH3;
    case 'xxh64': return XXH64;
    case 'xxh128': return XXH128;
    case 'xxh32': return XXH32;
    default: return undefined;
  }
}
const KNOWN_OPTIONS = ['seed', 'secret', 'encoding'];

// The common cases, small enough for V8 to inline into the caller, each
// algorithm with call sites of its own: one call site shared by the four
// native functions would be polymorphic, and V8 calls a native function
// from such a site the slow way, which costs a third of a short hash.
// Only own options count: the values read here are the object's own when it
// is a plain object and Object.prototype holds none of them (a look at a
// constant, where asking the object costs a fifth of a short hash); any
// other object goes the general way. So does everything else, errors
// included.
const ObjectPrototype = Object.prototype;
const { getPrototypeOf } = Object;
const { xxh32: hex32, xxh64: hex64, xxh3: hex3, xxh128: hex128 } = encoded;
function hash(input, algorithm, options) {
  if (typeof options === 'object' && options !== null && options.encoding === 'hex' && options.secret === undefined &&
      getPrototypeOf(options) === ObjectPrototype && ObjectPrototype.encoding === undefined) {
    const { seed } = options;
    if (seed === undefined) {
      switch (algorithm) {
        case 'xxh3': return hex3(input);
        case 'xxh64': return hex64(input);
        case 'xxh128': return hex128(input);
        case 'xxh32': return hex32(input);
        default: break;
      }
    } else if (ObjectPrototype.seed !== undefined) {
      // Perhaps inherited: the general way reads it.
    } else if (typeof seed === 'bigint') {
      if (seed >= 0n && seed <= MAX_SEED64) {
        switch (algorithm) {
          case 'xxh3': return hex3(input, seed);
          case 'xxh64': return hex64(input, seed);
          case 'xxh128': return hex128(input, seed);
          default: break;
        }
      }
    } else if (typeof seed === 'number' && algorithm === 'xxh32' && seed >>> 0 === seed) {
      return hex32(input, seed);
    }
  }
  return general(input, algorithm, options);
}

function general(input, algorithm, options) {
  const a = entryOf(algorithm);
  if (a === undefined) checkedAlgorithm(algorithm);
  if (options === undefined || options === null) return a.plain(input);
  if (typeof options !== 'object') checkedOptions(options);
  const seed = own(options, 'seed');
  const secret = own(options, 'secret');
  const encoding = own(options, 'encoding');
  let form;
  if (encoding !== undefined) {
    form = formOf(encoding);
    if (form === undefined) throw invalidArgValue('options.encoding', encoding, `must be one of ${FORM_NAMES}`);
  } else {
    // Only the default path looks for misspelt options, so that the encoded
    // path stays one call.
    checkKnown(options, KNOWN_OPTIONS);
  }
  // A secret is taken as the one-shot functions take it (any Uint8Array of
  // 136 bytes or more), and refused by them otherwise.
  if (secret !== undefined) {
    if (seed !== undefined) throw incompatibleOptions('seed', 'secret');
    if (a.plainSecret === undefined) {
      throw invalidArgValue('options.secret', secret, `is not taken by ${algorithm}: only xxh3 and xxh128 take a secret`);
    }
    if (form === undefined) return a.plainSecret(input, secret);
    return form === 0 ? a.encodedSecret(input, secret) : a.encodedSecret(input, secret, form);
  }
  const s = checkedSeed(a.algo, seed);
  if (form === undefined) return s === undefined ? a.plain(input) : a.plain(input, s);
  if (form === 0) return s === undefined ? a.encoded(input) : a.encoded(input, s);
  return a.encoded(input, s === undefined ? null : s, form);
}

module.exports = { hash };
