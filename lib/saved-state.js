'use strict';
// restore(): a hasher from the bytes save() gave, in this process or another.
// The add-on checks them (version, checksum, every field against what a real
// stream holds, the secret against the fingerprint the state keeps) before
// anything is made.
const { Hasher } = require('../loader.js').load('xxhash_extra');
const { adopt, NAMES_BY_NUMBER } = require('./crypto-hash.js');
const { invalidArgType, invalidArgValue, nodeError } = require('./node-errors.js');
const { nativeOnly } = require('./native-only.js');

const NAMES = ['xxh32', 'xxh64', 'xxh3', 'xxh128'];

// options: { secret } for a state made with one, { algorithm } to refuse a
// state of any other; the rest is the stream's.
function restore(state, options) {
  if (!ArrayBuffer.isView(state)) throw invalidArgType('state', 'an instance of Buffer, TypedArray, or DataView', state);
  // A copy, so that the algorithm read below is the one the add-on checked,
  // whatever else shares the bytes.
  const bytes = new Uint8Array(state.buffer, state.byteOffset, state.byteLength).slice();
  let secret;
  let algorithm;
  let stream;
  if (options !== null && typeof options === 'object') {
    ({ secret, algorithm, ...stream } = options);
    if (algorithm !== undefined && !NAMES.includes(algorithm)) {
      throw invalidArgValue('options.algorithm', algorithm, `must be one of ${NAMES.map((n) => `'${n}'`).join(', ')}`);
    }
    if (secret != null && !ArrayBuffer.isView(secret)) {
      throw invalidArgType('options.secret', 'an instance of Buffer, TypedArray, or DataView', secret);
    }
    if (secret != null) secret = new Uint8Array(secret.buffer, secret.byteOffset, secret.byteLength);
  }
  if (Hasher === undefined) throw nativeOnly('restore');
  let handle;
  try {
    handle = Hasher.restore(bytes, secret);
  } catch (error) {
    if (error && error.code === 'InvalidArg') throw nodeError(Error, 'ERR_XXHASH_INVALID_STATE', error.message);
    throw error;
  }
  const made = NAMES_BY_NUMBER[bytes[5]];
  if (algorithm !== undefined && algorithm !== made) {
    throw nodeError(Error, 'ERR_XXHASH_INVALID_STATE', `Saved state refused: it is a state of ${made}, not of ${algorithm}`);
  }
  return adopt(made, handle, stream);
}

module.exports = { restore };
