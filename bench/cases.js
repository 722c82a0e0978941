'use strict';
// The module's cases: each algorithm on Buffers, strings, a seed, one
// update, streams and making a hasher, every contender on the same input,
// with the targets each row must meet; and Node's own crypto.hash beside the
// module's XXH3-64.
const crypto = require('node:crypto');
const { onlyFiles, filter } = require('./options.js');
const { HASHING, jsContender, rawContender } = require('./method.js');
const { FLOOR } = require('./contenders.js');
const { KiB, MiB, SIZES, LARGE, SMALL, STREAM_TOTAL, sizeName, randomBuffer, asciiString, mixedString, streamInput,
  chunksOf } = require('./inputs.js');

const wanted = (name) => !onlyFiles && (!filter || filter.test(name));

// A case's `targets`, all of which it must meet:
//   ceiling  module time per call <= limit x the ceiling's
//   raw      module throughput >= limit x raw C's
//   copy     module >= limit x faster than the two-call copy (strings)
//   encodeInto  module not slower than encodeInto and a hash of its view
// `checked`: the ceiling's time is also held to the plain binding's (<= 1).
function moduleCases({ ALGS, F, R, against }) {
  const cases = [];
  function addCase(kase) {
    if (wanted(kase.name)) cases.push(kase);
  }

  const floorCheck = (alg) => FLOOR[alg.floorResult];

  for (const alg of ALGS) {
    for (const size of SIZES) {
      const x = randomBuffer(size);
      const expected = alg.ceiling(x);
      addCase({
        name: `${alg.name} · Buffer ${sizeName(size)}`,
        bytes: size,
        gbps: size >= LARGE,
        buffer: true,
        checked: size <= SMALL,
        targets: size <= SMALL ? [{ kind: 'ceiling', limit: 1 }] : size >= LARGE ? [{ kind: 'raw', limit: 0.95 }] : [],
        verify() {
          const got = [alg.module(x), alg.plain(x)];
          if (got.some((v) => v !== expected)) throw new Error(`${this.name}: module, plain ${got}, ceiling ${expected}`);
        },
        contenders() {
          return [
            jsContender('module', this.name, 'r = f(x)', { f: alg.module, x }, expected, HASHING),
            ...against(alg, (f) => jsContender('against', this.name, 'r = f(x)', { f, x }, expected, HASHING)),
            jsContender('floor', this.name, 'r = f(x)', { f: alg.floor, x }, floorCheck(alg)),
            jsContender('ceiling', this.name, 'r = f(x)', { f: alg.ceiling, x }, expected, HASHING),
            jsContender('plain', this.name, 'r = f(x)', { f: alg.plain, x }, expected, HASHING),
            rawContender((n) => R.oneShot(alg.raw, x, n)),
          ];
        },
      });
    }
  }

  // Targets: short ASCII strings no slower than the ceiling's one-call encode;
  // every string faster than the plain two-call copy (by `limit`); ASCII from
  // 4 MiB on also no slower than encoding with TextEncoder.encodeInto into one
  // reused Uint8Array and hashing that, the way round a slow string path that
  // a caller could take in JavaScript.
  const STRINGS = [
    ...[16, 64, 256].map((n) => ({ label: `ASCII string ${n} B`, make: () => asciiString(n), limit: 1.3,
      ceiling: true })),
    { label: 'ASCII string 1 KiB', make: () => asciiString(KiB), limit: 1.3 },
    { label: 'ASCII string 1 MiB', make: () => asciiString(MiB), limit: 1.3 },
    ...[4, 16, 64].map((n) => ({ label: `ASCII string ${n} MiB`, make: () => asciiString(n * MiB), limit: 1.5,
      encodeInto: true })),
    ...[KiB, 4 * KiB, 16 * KiB, 64 * KiB, MiB, 4 * MiB, 16 * MiB, 64 * MiB].map((n) => ({
      label: `non-ASCII string ${sizeName(n)}`, make: () => mixedString(n), limit: 1.2 })),
  ];
  // One string of each kind and the encodeInto target buffer, shared by the
  // algorithms and made only when a case needs them.
  const made = new Map();
  function stringOf(str) {
    if (!made.has(str.label)) made.set(str.label, str.make());
    return made.get(str.label);
  }
  const encodeTargets = new Map();
  function encodeTarget(s) {
    if (!encodeTargets.has(s)) encodeTargets.set(s, new Uint8Array(3 * s.length + 1));
    return encodeTargets.get(s);
  }
  const encoder = new TextEncoder();
  for (const alg of ALGS) {
    for (const str of STRINGS) {
      const name = `${alg.name} · ${str.label}`;
      if (onlyFiles || (filter && !filter.test(name))) continue;
      const s = stringOf(str);
      const bytes = Buffer.byteLength(s);
      const expected = alg.ceiling(Buffer.from(s, 'utf8'));
      // The plain binding's string path is the two-call copy too, hashed by
      // libxxhash; on long strings it adds nothing but time.
      const withPlain = bytes < LARGE;
      addCase({
        name,
        bytes,
        gbps: bytes >= LARGE,
        checked: str.ceiling === true,
        targets: [
          ...(str.ceiling ? [{ kind: 'ceiling', limit: 1 }] : []),
          { kind: 'copy', limit: str.limit },
          ...(str.encodeInto ? [{ kind: 'encodeInto' }] : []),
        ],
        verify() {
          const got = [alg.ceiling(s), alg.copy(s), alg.module(s), ...(withPlain ? [alg.plain(s)] : [])];
          if (got.some((v) => v !== expected)) {
            throw new Error(`${this.name}: ceiling, copy, module, plain ${got}, expected ${expected}`);
          }
        },
        contenders() {
          const list = [
            jsContender('module', this.name, 'r = f(s)', { f: alg.module, s }, expected, HASHING),
            ...against(alg, (f) => jsContender('against', this.name, 'r = f(s)', { f, s }, expected, HASHING)),
            jsContender('floor', this.name, 'r = f(s)', { f: alg.floor, s }, floorCheck(alg)),
            jsContender('ceiling', this.name, 'r = f(s)', { f: alg.ceiling, s }, expected, HASHING),
            jsContender('copy', this.name, 'r = f(s)', { f: alg.copy, s }, expected, HASHING),
          ];
          if (withPlain) list.push(jsContender('plain', this.name, 'r = f(s)', { f: alg.plain, s }, expected, HASHING));
          if (bytes >= LARGE) {
            const u8 = encodeTarget(s);
            list.push(jsContender('encodeInto', this.name, 'r = f(u8.subarray(0, e.encodeInto(s, u8).written))',
              { f: alg.module, s, u8, e: encoder }, expected, HASHING));
          }
          return list;
        },
      });
    }
  }

  for (const alg of ALGS) {
    const x = randomBuffer(16);
    const seed = alg.seed;
    const expected = alg.ceiling(x, seed);
    const isBig = typeof seed === 'bigint';
    addCase({
      name: `${alg.name} · ${isBig ? '64-bit BigInt' : '32-bit number'} seed, 16 B`,
      bytes: 16,
      gbps: false,
      checked: true,
      targets: [{ kind: 'ceiling', limit: 1 }],
      verify() {
        const got = [alg.module(x, seed), alg.plain(x, seed)];
        if (got.some((v) => v !== expected) || expected === alg.ceiling(x)) {
          throw new Error(`${this.name}: module, plain ${got}, ceiling ${expected}`);
        }
      },
      contenders() {
        return [
          jsContender('module', this.name, 'r = f(x, seed)', { f: alg.module, x, seed }, expected, HASHING),
          ...against(alg, (f) => jsContender('against', this.name, 'r = f(x, seed)', { f, x, seed }, expected, HASHING)),
          jsContender('floor', this.name, 'r = f(x, seed)', { f: alg.floor, x, seed }, floorCheck(alg)),
          jsContender('ceiling', this.name, 'r = f(x, seed)', { f: alg.ceiling, x, seed }, expected, HASHING),
          jsContender('plain', this.name, 'r = f(x, seed)', { f: alg.plain, x, seed }, expected, HASHING),
        ];
      },
    });
  }

  const newHasher = (alg, K) => new Function('K', `return ${alg.make};`)(K);

  // One update of 64 bytes on a hasher made beforehand: unwrap, view, hash, `this`.
  for (const alg of ALGS.slice(0, 3)) {
    const x = randomBuffer(64);
    addCase({
      name: `${alg.name} · update 64 B`,
      bytes: 64,
      gbps: false,
      checked: true,
      targets: [{ kind: 'ceiling', limit: 1 }],
      verify() {
        const hashers = [newHasher(alg, alg.Module), new alg.Ceiling(), new alg.Plain()];
        const digests = hashers.map((h) => h.update(x).update(x).digest());
        if (digests.some((d) => d !== digests[0])) throw new Error(`${this.name}: digests differ: ${digests}`);
      },
      contenders() {
        const hashers = [['module', newHasher(alg, alg.Module), HASHING],
          ...against(alg, (f, K) => ['against', newHasher(alg, K), HASHING]), ['floor', new F.Hasher()],
          ['ceiling', new alg.Ceiling(), HASHING], ['plain', new alg.Plain(), HASHING]];
        return hashers.map(([key, h, group]) => jsContender(key, this.name, 'r = h.update(x)', { h, x }, (r) => {
          if (r !== h) throw new Error(`${key} ${this.name}: update did not return this`);
        }, group));
      },
    });
  }

  // One op: a new hasher, the whole input in chunks, its digest.
  const streamBody = (make) =>
    `const h = ${make}; for (let j = 0; j < chunks.length; j++) h.update(chunks[j]); r = h.digest()`;
  for (const alg of ALGS.slice(0, 3)) {
    let streamed;
    const expected = () => (streamed === undefined ? (streamed = alg.ceiling(streamInput())) : streamed);
    for (const chunk of [64, 4 * KiB, 64 * KiB]) {
      addCase({
        name: `${alg.name} · stream 16 MiB in ${sizeName(chunk)} chunks`,
        bytes: STREAM_TOTAL,
        gbps: true,
        targets: [chunk >= LARGE ? { kind: 'raw', limit: 0.95 } : { kind: 'ceiling', limit: 1.1 }],
        verify() {
          const hashers = [['module', newHasher(alg, alg.Module)], ['ceiling', new alg.Ceiling()],
            ['plain', new alg.Plain()]];
          for (const [who, h] of hashers) {
            for (const c of chunksOf(chunk)) h.update(c);
            if (h.digest() !== expected()) throw new Error(`${this.name}: ${who} digest differs`);
          }
        },
        contenders() {
          const chunks = chunksOf(chunk);
          return [
            jsContender('module', this.name, streamBody(alg.make), { K: alg.Module, chunks }, expected(), HASHING),
            ...against(alg, (f, K) => jsContender('against', this.name, streamBody(alg.make), { K, chunks }, expected(),
              HASHING)),
            jsContender('floor', this.name, streamBody('new K()'), { K: F.Hasher, chunks }, FLOOR.u64),
            jsContender('ceiling', this.name, streamBody('new K()'), { K: alg.Ceiling, chunks }, expected(), HASHING),
            jsContender('plain', this.name, streamBody('new K()'), { K: alg.Plain, chunks }, expected(), HASHING),
            rawContender((n) => R.stream(alg.raw, streamInput(), chunk, n)),
          ];
        },
      });
    }
  }

  const instanceOf = (K) => (r) => {
    if (!(r instanceof K)) throw new Error('constructed the wrong thing');
  };
  for (const alg of ALGS.slice(0, 3)) {
    addCase({
      name: `${alg.name} · construct a hasher (${alg.makeName})`,
      bytes: 0,
      gbps: false,
      targets: [],
      verify() {},
      contenders() {
        return [
          jsContender('module', this.name, `r = ${alg.make}`, { K: alg.Module }, instanceOf(alg.Module)),
          ...against(alg, (f, K) => jsContender('against', this.name, `r = ${alg.make}`, { K }, instanceOf(K))),
          jsContender('floor', this.name, 'r = new K()', { K: F.Hasher }, instanceOf(F.Hasher)),
          jsContender('ceiling', this.name, 'r = new K()', { K: alg.Ceiling }, instanceOf(alg.Ceiling)),
          jsContender('plain', this.name, 'r = new K()', { K: alg.Plain }, instanceOf(alg.Plain)),
        ];
      },
    });
  }
  return cases;
}

// Node's own hashes, beside the module's XXH3-64 on the same Buffers.
function cryptoCases({ M }) {
  const cases = [];
  for (const size of SIZES) {
    const name = `crypto · Buffer ${sizeName(size)}`;
    if (!wanted(name)) continue;
    const x = randomBuffer(size);
    // crypto.hash is Node 20.12's; older ones do the same with createHash.
    const hash = crypto.hash || ((algorithm, data) => crypto.createHash(algorithm).update(data).digest());
    const xxh3 = M.xxh3.xxh64;
    const expected = xxh3(x);
    const digestOf = (length) => (r) => {
      if (!Buffer.isBuffer(r) || r.length !== length) throw new Error('crypto.hash gave no digest');
    };
    cases.push({
      name,
      bytes: size,
      gbps: size >= LARGE,
      contenders: () => [
        jsContender('md5', name, "r = hash('md5', x, 'buffer')", { hash, x }, digestOf(16)),
        jsContender('sha1', name, "r = hash('sha1', x, 'buffer')", { hash, x }, digestOf(20)),
        jsContender('module', name, 'r = f(x)', { f: xxh3, x }, expected),
      ],
    });
  }
  return cases;
}

module.exports = { moduleCases, cryptoCases };
