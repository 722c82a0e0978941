// What the page measures: every algorithm at 16 B, 1 KiB and 1 MiB, as bytes
// and as an ASCII string (hashed as its UTF-8), by xxhash-napi's web build and
// the peers, each in the forms it gives: our numbers and BigInts beside
// xxhash-wasm's; our hex beside hash-wasm's, awaited per call and from its
// hasher object reused (init, update, digest), and beside xxhash-wasm's value
// written as hex.
import { xxh32, xxh64, xxh3 } from 'xxhash-napi';
import { hash } from 'xxhash-napi/extra';
import xxhashWasm from 'xxhash-wasm';
import {
  xxhash32, xxhash64, xxhash3, xxhash128, createXXHash32, createXXHash64, createXXHash3, createXXHash128,
} from 'hash-wasm';
import { contender } from './timing.mjs';

export const SIZES = [16, 1024, 1024 * 1024];

// The bytes of refgen.c's input_byte() (test/helpers/vectors.js inputByte),
// so that the fixture's values check the byte rows.
const inputByte = (i) => (Math.imul(i, 0x9e3779b1) + 7) >>> 24;
const bytesOf = (n) => Uint8Array.from({ length: n }, (_, i) => inputByte(i));
// Printable ASCII, one byte a character in UTF-8.
const asciiOf = (n) => Array.from({ length: n }, (_, i) => String.fromCharCode(32 + ((i * 31 + 7) % 95))).join('');

const ALGORITHMS = [
  { name: 'XXH32', key: 'xxh32', bits: 32, fixture: 'xxh32', us: xxh32, xw: { bytes: 'h32Raw', text: 'h32' },
    hw: xxhash32, hwHasher: createXXHash32 },
  { name: 'XXH64', key: 'xxh64', bits: 64, fixture: 'xxh64', us: xxh64, xw: { bytes: 'h64Raw', text: 'h64' },
    hw: xxhash64, hwHasher: createXXHash64 },
  { name: 'XXH3-64', key: 'xxh3', bits: 64, fixture: 'xxh3_64', us: xxh3.xxh64, hw: xxhash3, hwHasher: createXXHash3 },
  { name: 'XXH3-128', key: 'xxh128', bits: 128, fixture: 'xxh3_128', us: xxh3.xxh128, hw: xxhash128,
    hwHasher: createXXHash128 },
];

const hexOf = (value, bits) => value.toString(16).padStart(bits / 4, '0');
const sizeName = (n) => (n >= 1024 * 1024 ? `${n / 1024 / 1024} MiB` : n >= 1024 ? `${n / 1024} KiB` : `${n} B`);

// Every row: its algorithm, size, kind, and the contenders to time together,
// each checked against the fixture's value (bytes) or, for a string, the
// value its UTF-8 bytes give. `expected(fixtureKey, length)` gives the
// fixture's seed-0 value as a number or BigInt.
export async function rows(expected) {
  const xw = await xxhashWasm();
  const hashers = new Map();
  for (const alg of ALGORITHMS) hashers.set(alg.key, await alg.hwHasher());
  const encoder = new TextEncoder();
  const out = [];
  for (const alg of ALGORITHMS) {
    for (const size of SIZES) {
      for (const kind of ['bytes', 'string']) {
        const x = kind === 'bytes' ? bytesOf(size) : asciiOf(size);
        const label = `${alg.name} ${sizeName(size)} ${kind}`;
        // A string's value is its bytes', by our bytes path, which the fixture checks.
        const value = kind === 'bytes' ? expected(alg.fixture, size) : alg.us(encoder.encode(x));
        const hex = hexOf(value, alg.bits);
        const h = hashers.get(alg.key);
        const contenders = [
          contender('us', label, 'r = f(x)', { f: alg.us, x }, value),
          contender('usHex', label, `r = hash(x, '${alg.key}', { encoding: 'hex' })`, { hash, x }, hex),
          contender('hwAwait', label, 'r = await f(x)', { f: alg.hw, x }, hex, true),
          contender('hwHasher', label, 'h.init(); h.update(x); r = h.digest("hex")', { h, x }, hex),
        ];
        if (alg.xw) {
          const f = xw[alg.xw[kind === 'bytes' ? 'bytes' : 'text']];
          contenders.push(contender('xw', label, 'r = f(x)', { f, x }, value));
          // The hex a user of xxhash-wasm gets: its own for strings, the value written out for bytes.
          contenders.push(kind === 'string'
            ? contender('xwHex', label, 'r = f(x)', { f: xw[`${alg.xw.text}ToString`], x }, hex)
            : contender('xwHex', label, `r = f(x).toString(16).padStart(${alg.bits / 4}, '0')`, { f, x }, hex));
        }
        out.push({ alg: alg.name, size, sizeName: sizeName(size), kind, contenders });
      }
    }
  }
  return out;
}
