'use strict';
// The errors of xxhash-napi/extra's own argument checks, Node's way: a
// TypeError or RangeError with Node's code, and a short description of the
// value that was refused.

function typeError(message) {
  return Object.assign(new TypeError(message), { code: 'ERR_INVALID_ARG_TYPE' });
}

function rangeError(message) {
  return Object.assign(new RangeError(message), { code: 'ERR_OUT_OF_RANGE' });
}

// 2^256: a BigInt past it is described by its width, not its digits, so
// that no message grows with the value.
const LARGE = 1n << 256n;

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'bigint') {
    if (value < LARGE && value > -LARGE) return `${value}n`;
    const magnitude = value < 0n ? -value : value;
    return `a ${value < 0n ? 'negative ' : ''}BigInt of ${magnitude.toString(16).length * 4} bits`;
  }
  if (typeof value === 'number') return String(value);
  if (typeof value === 'string') return JSON.stringify(value.length > 40 ? `${value.slice(0, 40)}...` : value);
  if (typeof value === 'function') return 'a function';
  if (typeof value === 'object') {
    let name;
    try {
      name = value.constructor && value.constructor.name;
    } catch {
      name = undefined;
    }
    return `an object (${typeof name === 'string' && name ? name.slice(0, 40) : 'no prototype'})`;
  }
  if (typeof value === 'symbol') return 'a symbol';
  return typeof value;
}

module.exports = { typeError, rangeError, describe };
