'use strict';
// Errors worded, classed and coded as Node.js's own (the ones node:crypto
// throws), for the crypto-style hashers: code on the object, the code in the
// first line of the stack and in toString, as Node's internal errors have.
const { inspect, showsUnnamedByType } = require('./platform/inspect.js');

function nodeError(Base, code, message) {
  const error = new Base(message);
  const { name } = error;
  error.name = `${name} [${code}]`;
  error.stack; // eslint-disable-line no-unused-expressions -- fixes the stack's first line now
  delete error.name;
  error.code = code;
  Object.defineProperty(error, 'toString', {
    value() {
      return `${this.name} [${code}]: ${this.message}`;
    },
    enumerable: false,
    writable: true,
    configurable: true,
  });
  return error;
}

// 2^256: a BigInt past it is shown as such, not by its digits, so that no
// message grows with the value (a million-digit seed would take seconds).
const LARGE = 1n << 256n;

const isLarge = (value) => typeof value === 'bigint' && (value >= LARGE || value <= -LARGE);
const largeBigInt = (value) => `a ${value < 0n ? 'negative ' : ''}BigInt of more than 256 bits`;

// How Node's messages show the value they refuse.
function received(value) {
  if (value == null) return ` Received ${value}`;
  if (typeof value === 'function' && (value.name || !showsUnnamedByType())) return ` Received function ${value.name}`;
  if (typeof value === 'object') {
    if (value.constructor && value.constructor.name) return ` Received an instance of ${value.constructor.name}`;
    return ` Received ${inspect(value, { depth: -1 })}`;
  }
  let shown = isLarge(value) ? largeBigInt(value) : inspect(value, { colors: false });
  if (shown.length > 28) shown = `${shown.slice(0, 25)}...`;
  return ` Received type ${typeof value} (${shown})`;
}

// `name` is an argument, or a property when it holds a dot.
function invalidArgType(name, expected, value) {
  const what = name.includes('.') ? 'property' : 'argument';
  return nodeError(TypeError, 'ERR_INVALID_ARG_TYPE', `The "${name}" ${what} must be ${expected}.${received(value)}`);
}

function invalidArgValue(name, value, reason = 'is invalid') {
  const what = name.includes('.') ? 'property' : 'argument';
  const shown = isLarge(value) ? largeBigInt(value) : inspect(value);
  return nodeError(TypeError, 'ERR_INVALID_ARG_VALUE',
    `The ${what} '${name}' ${reason}. Received ${shown.length > 128 ? `${shown.slice(0, 128)}...` : shown}`);
}

function outOfRange(name, range, value) {
  const shown = typeof value !== 'bigint' ? String(value) : isLarge(value) ? largeBigInt(value) : `${value}n`;
  return nodeError(RangeError, 'ERR_OUT_OF_RANGE', `The value of "${name}" is out of range. It must be ${range}. Received ${shown}`);
}

function incompatibleOptions(a, b) {
  return nodeError(TypeError, 'ERR_INCOMPATIBLE_OPTION_PAIR', `Option "${a}" cannot be used in combination with option "${b}"`);
}

function hashFinalized() {
  return nodeError(Error, 'ERR_CRYPTO_HASH_FINALIZED', 'Digest already called');
}

module.exports = { nodeError, invalidArgType, invalidArgValue, outOfRange, incompatibleOptions, hashFinalized };
