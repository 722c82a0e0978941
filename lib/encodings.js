'use strict';
// hash(input, algorithm, { seed, secret, encoding }): one call for a one-shot
// hash in the form asked for. No encoding gives today's number or BigInt
// (the main module's functions); 'hex', 'base64', 'base64url' and 'buffer'
// come from the extra add-on's encoded functions, which write the canonical
// form themselves, so that hex costs about what a BigInt does.
const main = require('../index.js');
const { encoded } = require('../loader.js').load('xxhash_extra');
const { incompatibleOptions, invalidArgType, invalidArgValue } = require('./node-errors.js');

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
const XXH32 = { seed: 'number', plain: main.xxh32, encoded: encoded.xxh32, plainSecret: undefined, encodedSecret: undefined };
const XXH64 = { seed: 'bigint', plain: main.xxh64, encoded: encoded.xxh64, plainSecret: undefined, encodedSecret: undefined };
const XXH3 = {
  seed: 'bigint', plain: main.xxh3.xxh64, encoded: encoded.xxh3,
  plainSecret: main.xxh3.xxh64WithSecret, encodedSecret: encoded.xxh3WithSecret,
};
const XXH128 = {
  seed: 'bigint', plain: main.xxh3.xxh128, encoded: encoded.xxh128,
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
const NAMES = "'xxh32', 'xxh64', 'xxh3', 'xxh128'";
const KNOWN_OPTIONS = ['seed', 'secret', 'encoding'];

// The common cases, small enough for V8 to inline into the caller, each
// algorithm with call sites of its own: one call site shared by the four
// native functions would be polymorphic, and V8 calls a native function
// from such a site the slow way, which costs a third of a short hash.
// Everything else, errors included, goes the general way.
const { xxh32: hex32, xxh64: hex64, xxh3: hex3, xxh128: hex128 } = encoded;
function hash(input, algorithm, options) {
  if (typeof options === 'object' && options !== null && options.encoding === 'hex' && options.secret === undefined) {
    const { seed } = options;
    if (seed === undefined) {
      switch (algorithm) {
        case 'xxh3': return hex3(input);
        case 'xxh64': return hex64(input);
        case 'xxh128': return hex128(input);
        case 'xxh32': return hex32(input);
        default: break;
      }
    } else if (typeof seed === 'bigint') {
      switch (algorithm) {
        case 'xxh3': return hex3(input, seed);
        case 'xxh64': return hex64(input, seed);
        case 'xxh128': return hex128(input, seed);
        default: break;
      }
    } else if (typeof seed === 'number' && algorithm === 'xxh32') {
      return hex32(input, seed);
    }
  }
  return general(input, algorithm, options);
}

function general(input, algorithm, options) {
  const a = entryOf(algorithm);
  if (a === undefined) {
    if (typeof algorithm !== 'string') throw invalidArgType('algorithm', 'of type string', algorithm);
    throw invalidArgValue('algorithm', algorithm, `must be one of ${NAMES}`);
  }
  if (options === undefined || options === null) return a.plain(input);
  if (typeof options !== 'object') throw invalidArgType('options', 'of type object', options);
  const { seed, secret, encoding } = options;
  let form;
  if (encoding !== undefined) {
    form = formOf(encoding);
    if (form === undefined) throw invalidArgValue('options.encoding', encoding, `must be one of ${FORM_NAMES}`);
  } else {
    // Only the default path looks for misspelt options, so that the encoded
    // path stays one call.
    for (const key of Object.keys(options)) {
      if (!KNOWN_OPTIONS.includes(key)) throw invalidArgValue('options', key, `has no option named '${key}' (known: ${KNOWN_OPTIONS.join(', ')})`);
    }
  }
  if (secret !== undefined) {
    if (seed !== undefined) throw incompatibleOptions('seed', 'secret');
    if (a.plainSecret === undefined) {
      throw invalidArgValue('options.secret', secret, `is not taken by ${algorithm}: only xxh3 and xxh128 take a secret`);
    }
    if (form === undefined) return a.plainSecret(input, secret);
    return form === 0 ? a.encodedSecret(input, secret) : a.encodedSecret(input, secret, form);
  }
  if (seed !== undefined && typeof seed !== a.seed) {
    throw invalidArgType('options.seed', `of type ${a.seed} for ${algorithm}`, seed);
  }
  if (form === undefined) return seed === undefined ? a.plain(input) : a.plain(input, seed);
  if (form === 0) return seed === undefined ? a.encoded(input) : a.encoded(input, seed);
  return a.encoded(input, seed === undefined ? null : seed, form);
}

module.exports = { hash };
