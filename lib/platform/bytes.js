'use strict';
// Bytes as the platform gives them: under Node, Buffers. The web build puts
// its own file in this one's place, with plain Uint8Arrays where there is no
// Buffer; both give the same bytes and strings. Buffer's functions are taken
// here, before any user code can change them.
const { Buffer } = require('node:buffer');

const { allocUnsafe, alloc, from } = Buffer;
const { toString } = Buffer.prototype;

// `size` bytes, not cleared: the caller writes them all.
const newBytes = (size) => allocUnsafe(size);
const zeroedBytes = (size) => alloc(size);
// `string` decoded from one of Buffer's encodings.
const bytesOfString = (string, encoding) => from(string, encoding);
// `bytes` (made by this file or the add-on) written in one of Buffer's encodings.
const stringOfBytes = (bytes, encoding) => toString.call(bytes, encoding);

// `value`, a hash of `bits` bits, written in `out` (bits / 8 bytes, made by
// this file) as its canonical (big-endian) bytes; returns `out`.
function writeCanonical(out, value, bits) {
  if (bits === 32) out.writeUInt32BE(Number(value));
  else if (bits === 64) out.writeBigUInt64BE(value);
  else {
    out.writeBigUInt64BE(value >> 64n, 0);
    out.writeBigUInt64BE(BigInt.asUintN(64, value), 8);
  }
  return out;
}

module.exports = { newBytes, zeroedBytes, bytesOfString, stringOfBytes, writeCanonical };
