'use strict';
// The canonical forms of a hash: hex as xxhsum prints it, and big-endian bytes.
const { describe, rangeError, typeError } = require('./errors.js');
const { writeCanonical, zeroedBytes } = require('./platform/bytes.js');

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
  return writeCanonical(zeroedBytes(width / 8), value, width);
}

module.exports = { toHex, toBuffer };
