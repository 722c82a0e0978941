'use strict';

// Strings to hash, for the tests' workloads and the benchmark alike: random
// ones drawn from a seeded PRNG (test/workloads/oracle.js's makeRng), so a case
// replays, and fixed mixes of characters of every UTF-8 length.

const crypto = require('node:crypto');

const KIB = 1024;

// Code units of each profile's kinds, in proportion: code points of every
// UTF-8 length, NUL, and lone surrogates (which Buffer.from and the add-on
// both encode as U+FFFD).
const PROFILES = {
  ascii: { ascii: 1 },
  bmp3: { three: 1 },
  mixed: { ascii: 6, two: 2, three: 2, astral: 2, high: 1, low: 1, nul: 1 },
  surrogates: { ascii: 1, astral: 3, high: 2, low: 2 },
};

// `units` random UTF-16 code units of `profile`, as a Uint16Array.
function randomUnits(rng, units, profile) {
  const out = new Uint16Array(units);
  const draw = rng.chooser(PROFILES[profile]);
  let i = 0;
  while (i < units) {
    switch (draw()) {
      case 'ascii': out[i++] = rng.int(0x20, 0x7e); break;
      case 'nul': out[i++] = 0; break;
      case 'two': out[i++] = rng.int(0x80, 0x7ff); break;
      case 'three': {
        const u = rng.int(0x800, 0xffff - 0x800);
        out[i++] = u >= 0xd800 ? u + 0x800 : u;
        break;
      }
      case 'astral': {
        if (i + 1 >= units) { out[i++] = 0x41; break; }
        const cp = rng.int(0x10000, 0x10ffff) - 0x10000;
        out[i++] = 0xd800 + (cp >> 10);
        out[i++] = 0xdc00 + (cp & 0x3ff);
        break;
      }
      case 'high': out[i++] = rng.int(0xd800, 0xdbff); break;
      case 'low': out[i++] = rng.int(0xdc00, 0xdfff); break;
      default: throw new Error('unknown unit kind');
    }
  }
  return out;
}

function unitsToString(units) {
  const parts = [];
  for (let i = 0; i < units.length; i += 8192) parts.push(String.fromCharCode.apply(null, units.subarray(i, i + 8192)));
  return parts.join('');
}

// A random string of `units` code units of `profile`.
function randomString(rng, units, profile) {
  // Long strings repeat one random chunk: random enough, and quick to build.
  if (units <= 256 * KIB) return unitsToString(randomUnits(rng, units, profile));
  const chunk = unitsToString(randomUnits(rng, 64 * KIB + rng.int(0, 999), profile));
  return chunk.repeat(Math.floor(units / chunk.length)) + chunk.slice(0, units % chunk.length);
}

// Characters of 1, 2, 3 and 4 UTF-8 bytes; with `loneSurrogates`, also a
// lone high and a lone low surrogate (3 bytes each, as U+FFFD), each
// followed by a space so that they never pair.
const MIXED = ['a', 'é', 'ж', '€', '中', '😀'];
const LONE = ['\uD800', ' ', '\uDC00', ' '];

// A flat two-byte string of those characters in turn (then 'a's) whose
// UTF-8 is exactly `bytes` long.
function mixedString(bytes, { loneSurrogates = false } = {}) {
  const pieces = loneSurrogates ? [...MIXED, ...LONE] : MIXED;
  const cycle = pieces.join('');
  const cycleBytes = Buffer.byteLength(cycle);
  let text = cycle.repeat(Math.floor(bytes / cycleBytes));
  let size = Buffer.byteLength(text);
  for (const piece of pieces) {
    if (size + Buffer.byteLength(piece) > bytes) break;
    text += piece;
    size += Buffer.byteLength(piece);
  }
  text += 'a'.repeat(bytes - size);
  // Read back from UTF-16 bytes, which keep lone surrogates as they are: one
  // flat string, as one read from a file or the network is.
  const flat = Buffer.from(text, 'utf16le').toString('utf16le');
  if (Buffer.byteLength(flat) !== bytes) throw new Error('mixed string has the wrong size');
  return flat;
}

// A flat one-byte string of `size` random letters.
function asciiString(size) {
  const bytes = crypto.randomFillSync(Buffer.alloc(size));
  for (let i = 0; i < size; i++) bytes[i] = 0x61 + (bytes[i] % 26);
  return bytes.toString('latin1');
}

module.exports = { asciiString, mixedString, randomString, randomUnits, unitsToString };
