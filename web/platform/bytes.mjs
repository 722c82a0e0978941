// Bytes where there may be no Buffer: the same bytes and strings as Node's
// lib/platform/bytes.js gives, as Buffers where the runtime has them (Bun,
// workerd, a page that sets one), plain Uint8Arrays elsewhere. Taken when
// first imported, before any user code can change them.

import { ALPHABET, URL_ALPHABET, bytesOfBase64 } from './base64.mjs';

const NodeBuffer = typeof globalThis.Buffer === 'function' && typeof globalThis.Buffer.allocUnsafe === 'function'
  ? globalThis.Buffer : null;
const isBuffer = NodeBuffer ? NodeBuffer.isBuffer : () => false;
const HEX = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));

const utf8Encoder = new TextEncoder();
const utf8Decoder = new TextDecoder();

function base64OfBytes(bytes, url) {
  const alphabet = url ? URL_ALPHABET : ALPHABET;
  let out = '';
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += alphabet[v >> 18] + alphabet[(v >> 12) & 63] + alphabet[(v >> 6) & 63] + alphabet[v & 63];
  }
  if (i < bytes.length) {
    const v = (bytes[i] << 16) | ((i + 1 < bytes.length ? bytes[i + 1] : 0) << 8);
    out += alphabet[v >> 18] + alphabet[(v >> 12) & 63];
    if (i + 1 < bytes.length) out += alphabet[(v >> 6) & 63];
    if (!url) out += i + 1 < bytes.length ? '=' : '==';
  }
  return out;
}

// As Node decodes hex: pairs of digits, up to the first that is not one.
function bytesOfHex(text) {
  const out = new Uint8Array(text.length >> 1);
  let n = 0;
  for (; n < out.length; n++) {
    const pair = text.slice(2 * n, 2 * n + 2);
    if (!/^[0-9a-fA-F]{2}$/.test(pair)) break;
    out[n] = parseInt(pair, 16);
  }
  return out.subarray(0, n);
}

function bytesOfCodeUnits(text, wide) {
  const out = new Uint8Array(wide ? text.length * 2 : text.length);
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (wide) {
      out[2 * i] = unit & 0xff;
      out[2 * i + 1] = unit >> 8;
    } else {
      out[i] = unit & 0xff;
    }
  }
  return out;
}

function codeUnitsOf(bytes, mask) {
  let out = '';
  for (let i = 0; i < bytes.length; i++) out += String.fromCharCode(bytes[i] & mask);
  return out;
}

function wideCodeUnitsOf(bytes) {
  let out = '';
  for (let i = 0; i + 1 < bytes.length; i += 2) out += String.fromCharCode(bytes[i] | (bytes[i + 1] << 8));
  return out;
}

// `size` bytes, not cleared: the caller writes them all.
export const newBytes = NodeBuffer ? (size) => NodeBuffer.allocUnsafe(size) : (size) => new Uint8Array(size);
export const zeroedBytes = NodeBuffer ? (size) => NodeBuffer.alloc(size) : (size) => new Uint8Array(size);

// `string` decoded from one of Buffer's encodings (lower-case, as the callers give them).
export function bytesOfString(string, encoding) {
  if (NodeBuffer) return NodeBuffer.from(string, encoding);
  switch (encoding) {
    case 'hex': return bytesOfHex(string);
    case 'base64': case 'base64url': return bytesOfBase64(string);
    case 'latin1': return bytesOfCodeUnits(string, false);
    case 'utf16le': return bytesOfCodeUnits(string, true);
    default: return utf8Encoder.encode(string);
  }
}

// `bytes` written in one of Buffer's encodings.
export function stringOfBytes(bytes, encoding) {
  if (isBuffer(bytes)) return bytes.toString(encoding);
  switch (encoding) {
    case 'hex': {
      let out = '';
      for (let i = 0; i < bytes.length; i++) out += HEX[bytes[i]];
      return out;
    }
    case 'base64': return base64OfBytes(bytes, false);
    case 'base64url': return base64OfBytes(bytes, true);
    case 'latin1': return codeUnitsOf(bytes, 0xff);
    case 'ascii': return codeUnitsOf(bytes, 0x7f);
    case 'utf16le': return wideCodeUnitsOf(bytes);
    default: return utf8Decoder.decode(bytes);
  }
}

// `value`, a hash of `bits` bits, written in `out` (bits / 8 bytes, made by
// this file) as its canonical (big-endian) bytes; returns `out`.
export function writeCanonical(out, value, bits) {
  const view = new DataView(out.buffer, out.byteOffset, out.byteLength);
  if (bits === 32) view.setUint32(0, Number(value));
  else if (bits === 64) view.setBigUint64(0, value);
  else {
    view.setBigUint64(0, value >> 64n);
    view.setBigUint64(8, BigInt.asUintN(64, value));
  }
  return out;
}
