'use strict';

// Rebuilds the inputs and secrets described in test/fixtures/vectors.json and
// exposes its expected values as numbers / BigInts. The byte formulas must stay
// identical to input_byte() and secret_byte() in test/reference/refgen.c; the
// fixture's samples let a test prove they still are.

const fixture = require('../fixtures/vectors.json');

// Math.imul keeps the product exact mod 2^32; a plain `*` would lose low bits
// once i * 0x9E3779B1 passes 2^53 (i > ~3.4 million, inside the 4 MiB input).
function inputByte(i) {
  return (Math.imul(i, 0x9e3779b1) + 7) >>> 24;
}

function secretByte(j, size) {
  return (Math.imul(j, 0x85ebca77) + Math.imul(size, 0xc2b2ae3d)) >>> 24;
}

let longest = null;

// A fresh Uint8Array (own ArrayBuffer, offset 0) holding input bytes 0..len-1.
function inputBytes(len) {
  if (longest === null || longest.length < len) {
    longest = new Uint8Array(len);
    for (let i = 0; i < len; i++) longest[i] = inputByte(i);
  }
  return longest.slice(0, len);
}

function secretBytes(size) {
  const out = new Uint8Array(size);
  for (let j = 0; j < size; j++) out[j] = secretByte(j, size);
  return out;
}

function fromHex(hex) {
  return Uint8Array.from(Buffer.from(hex, 'hex'));
}

// Values of one fixture case (a length case or a string case), parsed.
function expected(entry) {
  return {
    xxh32: entry.xxh32.map(Number),
    xxh64: entry.xxh64.map(BigInt),
    xxh3_64: entry.xxh3_64.map(BigInt),
    xxh3_128: entry.xxh3_128.map(BigInt),
    xxh3_64_secret: entry.xxh3_64_secret.map(BigInt),
    xxh3_128_secret: entry.xxh3_128_secret.map(BigInt),
  };
}

const seeds32 = fixture.seeds.xxh32.map(Number);
const seeds64 = fixture.seeds.xxh64.map(BigInt);
const secretSizes = fixture.secretSizes.slice();

// Every fixture value for one input as the module `m` computes them, in the
// layout of expected(): one per seed, and one per secret of `secrets` (the
// fixture's secret sizes, in order). Each value is `call(() => hash)`: a test
// passes helpers/rows.js attempt, so that one call that throws is that
// value's failure, not the whole table's.
function hashAll(m, input, secrets, call = (f) => f()) {
  return {
    xxh32: seeds32.map((s) => call(() => m.xxh32(input, s))),
    xxh64: seeds64.map((s) => call(() => m.xxh64(input, s))),
    xxh3_64: seeds64.map((s) => call(() => m.xxh3.xxh64(input, s))),
    xxh3_128: seeds64.map((s) => call(() => m.xxh3.xxh128(input, s))),
    xxh3_64_secret: secrets.map((k) => call(() => m.xxh3.xxh64WithSecret(input, k))),
    xxh3_128_secret: secrets.map((k) => call(() => m.xxh3.xxh128WithSecret(input, k))),
  };
}

// The streaming digests of `bytes` fed in pieces of `sizes` (cycled), by
// the module `m` and xxhash-napi/extra's `Xxh128`, in the layout of
// streamWant(): one stream per seed, and the 192-byte secret's; each stream
// made, fed and digested in `call`, as in hashAll().
function streamAll(m, Xxh128, bytes, sizes, call = (f) => f()) {
  const secret = secretBytes(192);
  const feed = (make) => call(() => {
    const h = make();
    for (let at = 0, i = 0; at < bytes.length; i++) {
      h.update(bytes.subarray(at, at + sizes[i % sizes.length]));
      at += sizes[i % sizes.length];
    }
    return h.digest();
  });
  return {
    xxh32: seeds32.map((s) => feed(() => new m.Xxh32(s))),
    xxh64: seeds64.map((s) => feed(() => new m.Xxh64(s))),
    xxh3_64: seeds64.map((s) => feed(() => m.xxh3.Xxh3.withSeed(s))),
    xxh3_64_secret192: feed(() => m.xxh3.Xxh3.withSecret(secret)),
    xxh3_128: seeds64.map((s) => feed(() => Xxh128.withSeed(s))),
    xxh3_128_secret192: feed(() => Xxh128.withSecret(secret)),
  };
}

function streamWant(len) {
  const c = lengthCase(len);
  const at = secretSizes.indexOf(192);
  return { xxh32: c.xxh32, xxh64: c.xxh64, xxh3_64: c.xxh3_64, xxh3_64_secret192: c.xxh3_64_secret[at],
    xxh3_128: c.xxh3_128, xxh3_128_secret192: c.xxh3_128_secret[at] };
}

// The function and seed or secret of one value in the layout of expected()
// and hashAll() (slotName), or of streamWant() and streamAll()
// (streamSlotName), from its keys: what a failing row names (the `slot` of
// helpers/rows.js expectRow).
const slotNamer = (names) => ([key, i, ...rest]) => {
  let which = '';
  if (typeof i === 'number') {
    if (String(key).endsWith('_secret')) which = `, ${secretSizes[i]}-byte secret`;
    else if (key === 'xxh32') which = `, seed 0x${seeds32[i].toString(16)}`;
    else which = `, seed 0x${seeds64[i].toString(16)}n`;
  }
  return `${names[key] || String(key)}${which}${rest.map((k) => `[${k}]`).join('')}`;
};
const slotName = slotNamer({
  xxh32: 'xxh32', xxh64: 'xxh64', xxh3_64: 'xxh3.xxh64', xxh3_128: 'xxh3.xxh128',
  xxh3_64_secret: 'xxh3.xxh64WithSecret', xxh3_128_secret: 'xxh3.xxh128WithSecret',
});
const streamSlotName = slotNamer({
  xxh32: 'Xxh32', xxh64: 'Xxh64', xxh3_64: 'Xxh3.withSeed', xxh3_128: 'Xxh128.withSeed',
  xxh3_64_secret192: 'Xxh3.withSecret, 192-byte secret', xxh3_128_secret192: 'Xxh128.withSecret, 192-byte secret',
});

function lengthCase(len) {
  const entry = fixture.lengths.find((e) => e.len === len);
  if (!entry) throw new Error(`no fixture case for length ${len}`);
  return expected(entry);
}

function stringCase(name) {
  const entry = fixture.strings.find((e) => e.name === name);
  if (!entry) throw new Error(`no fixture string case named ${name}`);
  return { bytes: fromHex(entry.unitHex.repeat(entry.repeat)), ...expected(entry) };
}

module.exports = {
  fixture,
  inputByte,
  secretByte,
  inputBytes,
  secretBytes,
  fromHex,
  expected,
  hashAll,
  streamAll,
  streamWant,
  slotName,
  streamSlotName,
  lengthCase,
  stringCase,
  seeds32,
  seeds64,
  secretSizes,
  kSecret: () => fromHex(fixture.kSecret),
};
