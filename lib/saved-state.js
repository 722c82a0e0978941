'use strict';
// restore(): a hasher from the bytes save() gave, in this process or another,
// on either backend. The add-on checks them (version, checksum, every field
// against what a real stream holds, the secret against the fingerprint the
// state keeps) before anything is made.
const { Hasher } = require('./backend/extra.js').addon;
const { algorithmNamed, BY_NUMBER, NAMES } = require('./algorithms.js');
const { adopt } = require('./crypto-hash.js');
const { own } = require('./options.js');
const { invalidArgType, invalidArgValue, nodeError } = require('./node-errors.js');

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
    secret = own(options, 'secret');
    algorithm = own(options, 'algorithm');
    stream = { ...options };
    delete stream.secret;
    delete stream.algorithm;
    if (algorithm !== undefined && algorithmNamed(algorithm) === undefined) {
      throw invalidArgValue('options.algorithm', algorithm, `must be one of ${NAMES}`);
    }
    if (secret != null && !ArrayBuffer.isView(secret)) {
      throw invalidArgType('options.secret', 'an instance of Buffer, TypedArray, or DataView', secret);
    }
    if (secret != null) secret = new Uint8Array(secret.buffer, secret.byteOffset, secret.byteLength);
  }
  let handle;
  try {
    handle = Hasher.restore(bytes, secret);
  } catch (error) {
    if (error && error.code === 'InvalidArg') throw nodeError(Error, 'ERR_XXHASH_INVALID_STATE', error.message);
    throw error;
  }
  const made = BY_NUMBER[bytes[5]].name;
  if (algorithm !== undefined && algorithm !== made) {
    throw nodeError(Error, 'ERR_XXHASH_INVALID_STATE', `Saved state refused: it is a state of ${made}, not of ${algorithm}`);
  }
  return adopt(made, handle, stream);
}

module.exports = { restore };
