'use strict';
// The WebAssembly backend's section of the benchmark (bench/run.js): its
// one-shot functions beside the native module's and those of the peers that
// users pick for WebAssembly xxHash, timed as black boxes: hash-wasm (XXH3
// 64 and 128; a hasher made once, then init, update and a hex digest per
// call, its fastest way to a result) and xxhash-wasm (XXH32 and XXH64: h32Raw
// and h64Raw for bytes, h32 and h64 for strings). Targets, for Buffers and
// strings: at every size at least the peer's speed, and up to 256 B at most
// 1.5x the native module's time.

const { jsContender, measure, pairedRatio } = require('./method.js');
const { cell } = require('./report.js');
const { KiB, MiB, SIZES, LARGE, SMALL, sizeName, randomBuffer, asciiString, mixedString } = require('./inputs.js');

const NATIVE_LIMIT = 1.5;

async function peers() {
  const hashWasm = require('hash-wasm');
  const xxhashWasm = await require('xxhash-wasm')();
  const h3 = await hashWasm.createXXHash3(0, 0);
  const h128 = await hashWasm.createXXHash128(0, 0);
  return { h3, h128, xxhashWasm };
}

const hex = (bits) => (v) => v.toString(16).padStart(bits / 4, '0');

async function run({ M, filter, progress }) {
  const W = require('../wasm/backend.js').load('xxhash');
  const { h3, h128, xxhashWasm } = await peers();
  const ALGS = [
    { name: 'XXH32', native: M.xxh32, wasm: W.xxh32, peer: 'xxhash-wasm',
      bytes: { f: xxhashWasm.h32Raw, body: 'r = f(x)', want: (v) => v },
      text: { f: xxhashWasm.h32, body: 'r = f(x)', want: (v) => v } },
    { name: 'XXH64', native: M.xxh64, wasm: W.xxh64, peer: 'xxhash-wasm',
      bytes: { f: xxhashWasm.h64Raw, body: 'r = f(x)', want: (v) => v },
      text: { f: xxhashWasm.h64, body: 'r = f(x)', want: (v) => v } },
    { name: 'XXH3-64', native: M.xxh3.xxh64, wasm: W.xxh3.xxh64, peer: 'hash-wasm',
      bytes: { h: h3, body: 'h.init(); h.update(x); r = h.digest("hex")', want: hex(64) } },
    { name: 'XXH3-128', native: M.xxh3.xxh128, wasm: W.xxh3.xxh128, peer: 'hash-wasm',
      bytes: { h: h128, body: 'h.init(); h.update(x); r = h.digest("hex")', want: hex(128) } },
  ];
  const inputs = [
    ...SIZES.map((n) => ({ label: `Buffer ${sizeName(n)}`, make: () => randomBuffer(n), bytes: n })),
    ...[16, 64, 256, KiB, MiB].map((n) => ({ label: `ASCII string ${sizeName(n)}`, make: () => asciiString(n), bytes: n,
      text: true })),
    ...[KiB, 64 * KiB, MiB].map((n) => ({ label: `non-ASCII string ${sizeName(n)}`, make: () => mixedString(n),
      bytes: n, text: true })),
  ];
  const made = new Map();
  const inputOf = (input) => {
    if (!made.has(input.label)) made.set(input.label, input.make());
    return made.get(input.label);
  };

  const rows = [];
  for (const alg of ALGS) {
    for (const input of inputs) {
      const name = `wasm · ${alg.name} · ${input.label}`;
      if (filter && !filter.test(name)) continue;
      progress(name);
      const x = inputOf(input);
      const expected = alg.native(x);
      if (alg.wasm(x) !== expected) throw new Error(`${name}: the WebAssembly backend gives ${alg.wasm(x)}, not ${expected}`);
      const peer = input.text ? alg.text || alg.bytes : alg.bytes;
      const env = { x, ...(peer.f ? { f: peer.f } : { h: peer.h }) };
      const peerWant = peer.want(expected);
      const contenders = [
        jsContender('native', name, 'r = f(x)', { f: alg.native, x }, expected, 'hashing'),
        jsContender('wasm', name, 'r = f(x)', { f: alg.wasm, x }, expected, 'hashing'),
        // hash-wasm hashes a string as its UTF-8, as the module does.
        jsContender('peer', name, peer.body, env, peerWant, 'hashing'),
      ];
      const s = await measure(contenders);
      const kase = { bytes: input.bytes, gbps: input.bytes >= LARGE };
      const versusNative = pairedRatio(s.wasm, s.native);
      const versusPeer = pairedRatio(s.peer, s.wasm);
      const verdicts = [{ name, text: `at least ${alg.peer}'s speed`, measured: `${versusPeer.toFixed(2)}×`,
        met: versusPeer >= 1 }];
      if (input.bytes <= SMALL) {
        verdicts.push({ name, text: `time ≤ ${NATIVE_LIMIT}× native`, measured: `${versusNative.toFixed(2)}×`,
          met: versusNative <= NATIVE_LIMIT });
      }
      rows.push({ name, alg, input, kase, s, versusNative, versusPeer, verdicts });
    }
  }

  // Streaming, without targets: one update of 64 bytes on a hasher made
  // beforehand, and making a hasher. Each peer's own streaming API.
  const block = randomBuffer(64);
  const anything = () => {};
  const streamRows = [];
  const STREAMS = [
    { name: 'XXH64', native: () => new M.Xxh64(), wasm: () => new W.Xxh64(), peer: 'xxhash-wasm',
      peerMake: () => xxhashWasm.create64() },
    { name: 'XXH3-64', native: () => M.xxh3.Xxh3.withSeed(), wasm: () => W.xxh3.Xxh3.withSeed(), peer: 'hash-wasm',
      peerMake: null },
  ];
  for (const alg of STREAMS) {
    for (const what of ['update 64 B', 'make a hasher']) {
      const name = `wasm · ${alg.name} · ${what}`;
      if (filter && !filter.test(name)) continue;
      progress(name);
      const contenders = what === 'update 64 B'
        ? [['native', alg.native()], ['wasm', alg.wasm()], ['peer', alg.peerMake ? alg.peerMake() : (await require('hash-wasm').createXXHash3(0, 0))]]
          .map(([key, h]) => jsContender(key, name, 'r = h.update(x)', { h, x: block }, anything, 'hashing'))
        : [['native', alg.native], ['wasm', alg.wasm], ['peer', alg.peerMake || (() => h3)]]
          .map(([key, make]) => jsContender(key, name, 'r = make()', { make }, anything, 'hashing'));
      const s = await measure(contenders);
      streamRows.push({ name: `${alg.name} · ${what}`, peer: alg.peer, s });
    }
  }

  const lines = [];
  if (rows.length) {
    lines.push('The WebAssembly backend (wasm/backend.js, forced by XXHASH_NAPI_BACKEND=wasm) beside the native module ' +
      'and the WebAssembly peers, one-shot, seed 0: hash-wasm for XXH3 (a hasher made once; init, update, hex digest ' +
      'per call), xxhash-wasm for XXH32 and XXH64 (h32Raw, h64Raw; h32, h64 for strings). Mop/s, GB/s from 64 KiB. ' +
      'Ratios: medians of the ratios within each round; wasm ÷ native is time per call (above 1: the backend is ' +
      'slower), peer ÷ wasm is the peer\'s time over the backend\'s (at least 1: the backend is as fast or faster).');
    lines.push('');
    lines.push('| Case | Unit | Native | WebAssembly | Peer | Peer speed | Wasm ÷ native | Peer ÷ wasm | Met |');
    lines.push('| --- | --- | ---: | ---: | --- | ---: | ---: | ---: | :---: |');
  }
  const verdicts = [];
  for (const row of rows) {
    verdicts.push(...row.verdicts);
    const met = row.verdicts.every((v) => v.met);
    lines.push(`| ${row.alg.name} · ${row.input.label} | ${row.kase.gbps ? 'GB/s' : 'Mop/s'} | ${cell(row.s.native, row.kase)} | ` +
      `${cell(row.s.wasm, row.kase)} | ${row.alg.peer} | ${cell(row.s.peer, row.kase)} | ${row.versusNative.toFixed(2)} | ` +
      `${row.versusPeer.toFixed(2)} | ${met ? 'met' : '**not met**'} |`);
  }
  if (streamRows.length) {
    lines.push('');
    lines.push('Streaming (no targets): Mop/s; hash-wasm\'s "make a hasher" is left out, since its factory is asynchronous.');
    lines.push('');
    lines.push('| Case | Native | WebAssembly | Peer | Peer speed | Wasm ÷ native |');
    lines.push('| --- | ---: | ---: | --- | ---: | ---: |');
    const unit = { gbps: false };
    for (const row of streamRows) {
      const peerCell = row.name.startsWith('XXH3-64 · make') ? '—' : cell(row.s.peer, unit);
      lines.push(`| ${row.name} | ${cell(row.s.native, unit)} | ${cell(row.s.wasm, unit)} | ${row.peer} | ${peerCell} | ` +
        `${pairedRatio(row.s.wasm, row.s.native).toFixed(2)} |`);
    }
  }
  return { lines, verdicts };
}

module.exports = { run };
