#!/usr/bin/env node
// Benchmarks the module against, in the same process and run:
//   ceiling  the ideal binding (bench/floor.cc): the fewest Node-API calls
//            that read the same arguments and make the same result, with
//            the module's own hashing code,
//   floor    the ceiling's Node-API calls, hashing nothing,
//   plain    a straightforward C binding of the system's libxxhash
//            (bench/plain.c), which the ceiling must not be slower than,
//   raw C    the module's hashing code timed in C, with no Node-API at all,
//   encodeInto  for long strings, TextEncoder.encodeInto into one reused
//            Uint8Array and the module's hash of that view,
// and, for reference, Node's crypto.hash (md5, sha1); then the whole
// xxhsum-js command against xxhsum on a 1 GiB file (bench/files.js).
// Prints Markdown tables and a "targets met: X/Y" line on stdout; progress
// goes to stderr.
//
//   node bench/run.js [--quick] [--filter REGEX] [--no-build] [--samples] [--files | --no-files]
//                     [--against FILE] [--wasm | --no-wasm]
//
// --quick: fewer, shorter trials (under a minute). --filter: only the cases
// whose name matches. --no-build: use the add-ons as they are built.
// --samples: every trial's time per call, on stderr. --files: only the file
// section; --no-files: all but it. --against: another build of the module
// (its .node file), timed beside it wherever the module is, to compare
// builds (compiler flags, say) within one run. --wasm: only the section of
// the WebAssembly backend (bench/wasm.js), beside the native module and the
// WebAssembly peers hash-wasm and xxhash-wasm; --no-wasm: all but it.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const v8 = require('node:v8');
const vm = require('node:vm');

const root = path.resolve(__dirname, '..');
// The same string makers as the tests' workloads.
const { asciiString, mixedString } = require('../tools/shared/strings');

// ---- Options ----

const argv = process.argv.slice(2);
const quick = argv.includes('--quick');
const noBuild = argv.includes('--no-build');
const showSamples = argv.includes('--samples');
const onlyWasm = argv.includes('--wasm');
const onlyFiles = argv.includes('--files') || onlyWasm;
const noFiles = argv.includes('--no-files') || onlyWasm;
const noWasm = argv.includes('--no-wasm') || argv.includes('--files');
const filterAt = argv.indexOf('--filter');
const filter = filterAt >= 0 ? new RegExp(argv[filterAt + 1], 'i') : null;
const againstAt = argv.indexOf('--against');
const againstFile = againstAt >= 0 ? path.resolve(argv[againstAt + 1]) : null;
// A trial is a batch of calls lasting about this long (or one call, if that
// is longer). The machine is shared and its speed drifts within seconds, so
// trials are short and many, alternating between the contenders; each case
// reports medians over its trials.
const TRIAL_NS = (quick ? 2 : 5) * 1e6;
const TRIALS = quick ? 15 : 41;

// ---- Building and loading ----

function buildAll() {
  const { run, build } = require('../scripts/build.js');
  const { ensureDevPackages, BUILD } = require('../tools/dev/dev-packages.js');
  ensureDevPackages(BUILD);
  const moduleBuild = path.join(root, 'build');
  // Brings an existing build up to date with its own settings (the test
  // build's fault-injection twin stays configured); builds afresh otherwise.
  if (fs.existsSync(path.join(moduleBuild, 'CMakeCache.txt'))) {
    run('cmake', ['--build', moduleBuild, '--target', 'xxhash', 'xxhash_extra', '--parallel'], { quiet: true });
  } else {
    build({ quiet: true });
  }
  require('./build.js').build({ quiet: true });
  require('../tools/release/build-wasm.js').buildWasm();
}

if (!noBuild) buildAll();
const M = require('..');
const B = require(require('./build.js').addonFile);
const F = B.floor;
const C = B.ceiling;
const P = B.plain;
const R = B.raw;
const A = againstFile ? require(againstFile) : null;

// A trial right after a garbage-heavy one would pay for that garbage's
// scavenges: the young generation is collected (twice, so that what the
// first one promoted is settled too) before every trial.
v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');
function collectYoung() {
  gc({ type: 'minor' });
  gc({ type: 'minor' });
}

// ---- Inputs ----

const KiB = 1024;
const MiB = 1024 * KiB;
const SIZES = [0, 16, 64, 256, KiB, 4 * KiB, 64 * KiB, MiB, 16 * MiB];
const LARGE = 64 * KiB;  // from here on: GB/s, and the raw C target
const SEED64 = 0x9e3779b97f4a7c15n;
const SEED32 = 0x9e3779b1;

function sizeName(n) {
  if (n >= MiB) return `${n / MiB} MiB`;
  if (n >= KiB) return `${n / KiB} KiB`;
  return `${n} B`;
}

// Each in its own allocation, none a slice of Node's pool.
function randomBuffer(size) {
  const buffer = Buffer.alloc(size);
  crypto.randomFillSync(buffer);
  return buffer;
}

// ---- The algorithms, as each contender calls them ----

// `make` builds a streaming hasher from its class K, seed 0.
const ALGS = [
  { name: 'XXH32', raw: 0, seed: SEED32, floorResult: 'u32', of: (X) => [X.xxh32, X.Xxh32],
    module: M.xxh32, floor: F.xxh32, ceiling: C.xxh32, copy: B.copy.xxh32, plain: P.xxh32,
    Module: M.Xxh32, Ceiling: C.Xxh32, Plain: P.Xxh32, make: 'new K()', makeName: 'new Xxh32()' },
  { name: 'XXH64', raw: 1, seed: SEED64, floorResult: 'u64', of: (X) => [X.xxh64, X.Xxh64],
    module: M.xxh64, floor: F.xxh64, ceiling: C.xxh64, copy: B.copy.xxh64, plain: P.xxh64,
    Module: M.Xxh64, Ceiling: C.Xxh64, Plain: P.Xxh64, make: 'new K()', makeName: 'new Xxh64()' },
  { name: 'XXH3-64', raw: 2, seed: SEED64, floorResult: 'u64', of: (X) => [X.xxh3.xxh64, X.xxh3.Xxh3],
    module: M.xxh3.xxh64, floor: F.xxh3_64, ceiling: C.xxh3_64, copy: B.copy.xxh3_64, plain: P.xxh3_64,
    Module: M.xxh3.Xxh3, Ceiling: C.Xxh3, Plain: P.Xxh3, make: 'K.withSeed()', makeName: 'Xxh3.withSeed()' },
  { name: 'XXH3-128', raw: 3, seed: SEED64, floorResult: 'u128', of: (X) => [X.xxh3.xxh128],
    module: M.xxh3.xxh128, floor: F.xxh3_128, ceiling: C.xxh3_128, copy: B.copy.xxh3_128, plain: P.xxh3_128 },
];

// The --against build's contender beside the module's, if there is one:
// `make(f, K)` gets that build's function and class for `alg`.
const against = (alg, make) => (A ? [make(...alg.of(A))] : []);

// ---- Measured functions ----

// Every measured function gets a call site of its own: a call site that has
// seen several targets makes V8 slower, which would measure V8, not us. And
// every timing loop is compiled from a source text of its own: loops of the
// same text share one optimised function, and with it the first contender's
// feedback, which gives that one the fast path. `env` names the values the
// loop body may use; it runs `n` times and the loop gives back its last
// result, which is checked after every trial.
const sources = new Set();
function site(label, body, env) {
  const names = Object.keys(env);
  const source = `'use strict'; // ${label.replace(/[\r\n]/g, ' ')}
return function measured_${sources.size + 1}(n) {
  let r;
  for (let i = 0; i < n; i++) { ${body}; }
  return r;
};`;
  if (sources.has(source)) throw new Error(`two timing loops of the same source: ${label}`);
  sources.add(source);
  return new Function(...names, source)(...names.map((k) => env[k]));
}

const hrtime = process.hrtime.bigint;
let checkedResults = 0;

function checker(label, expected) {
  if (typeof expected === 'function') return expected;
  return (r) => {
    if (r !== expected) throw new Error(`${label}: got ${r}, expected ${expected}`);
  };
}

// The group of the contenders that hash the input (module, ceiling, plain, raw C):
// with as many calls per trial each, none of them gets more calls to warm
// the caches with a large input than another.
const HASHING = 'hashing';

// A contender timed in JavaScript: ns for `n` calls. Contenders that do
// the same work share a `group`, and with it the number of calls per trial.
function jsContender(key, label, body, env, expected, group = key) {
  const fn = site(`${key} ${label}`, body, env);
  const check = checker(`${key} ${label}`, expected);
  return {
    key,
    group,
    time(n) {
      const start = hrtime();
      const r = fn(n);
      const elapsed = Number(hrtime() - start);
      check(r);
      checkedResults++;
      return elapsed;
    },
  };
}

// A contender that times itself in C and returns ns.
function rawContender(timeInC) {
  return { key: 'raw', group: HASHING, time: timeInC };
}

// The floor's constant results (floor.cc).
const FLOOR = { u32: 0x1e3779b1, u64: 0x9e3779b97f4a7c15n, u128: (0xc2b2ae3d27d4eb4fn << 64n) | 0x9e3779b97f4a7c15n };

// ---- Running a case ----

// Doubles the batch until it takes a quarter of a trial, then measures
// that batch once more: the first calls of a site (compilation, a library's
// first-use set-up, a GC) can be slow once and must not set the batch size.
function calibrate(contender) {
  let n = 1;
  for (;;) {
    const ns = contender.time(n);
    if (ns >= TRIAL_NS / 4 || n >= 2 ** 30) {
      const perOp = Math.min(ns, contender.time(n)) / n;
      return Math.max(1, Math.round(TRIAL_NS / Math.max(perOp, 1)));
    }
    n *= ns < TRIAL_NS / 64 ? 8 : 2;
  }
}

// Lets Node run what it deferred (native finalizers of collected objects).
const breathe = () => new Promise((resolve) => setImmediate(resolve));

// Linear interpolation between the closest ranks.
function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * q;
  const low = Math.floor(at);
  const high = Math.min(low + 1, sorted.length - 1);
  return sorted[low] + (sorted[high] - sorted[low]) * (at - low);
}
const median = (values) => quantile(values, 0.5);

// Orders of n contenders in which each one comes first, and each one comes
// right after each other one, equally often (a Williams design): on a shared
// machine speed drifts, and a contender can leave the caches better or
// worse for the next one (a 16 MiB input barely fits), so no contender may
// keep the same place or neighbour.
function balancedOrders(n) {
  const first = [0];
  for (let lo = 1, hi = n - 1; first.length < n; ) first.push(first.length % 2 ? lo++ : hi--);
  const orders = first.map((_, shift) => first.map((v) => (v + shift) % n));
  if (n % 2) orders.push(...orders.map((order) => [...order].reverse()));
  return orders;
}

// Rounds of one trial per contender; a ratio between two contenders is
// taken within each round and the median over the rounds is reported.
async function measure(contenders) {
  const calibrated = [];
  for (const c of contenders) {
    calibrated.push(calibrate(c));
    await breathe();
  }
  const counts = contenders.map((c) =>
    Math.min(...calibrated.filter((_, j) => contenders[j].group === c.group)));
  contenders.forEach((c, i) => {  // warm-up at full size
    collectYoung();
    c.time(counts[i]);
  });
  const orders = balancedOrders(contenders.length);
  const rounds = Math.ceil(TRIALS / orders.length) * orders.length;
  const perOp = contenders.map(() => []);
  for (let t = 0; t < rounds; t++) {
    await breathe();
    for (const i of orders[t % orders.length]) {
      collectYoung();
      perOp[i].push(contenders[i].time(counts[i]) / counts[i]);
    }
  }
  const result = {};
  contenders.forEach((c, i) => {
    result[c.key] = perOp[i];
    if (showSamples) {
      const each = perOp[i].map((v) => v.toFixed(0)).join(' ');
      process.stderr.write(`  ${c.key}, ${counts[i]} per trial, ns each: ${each}\n`);
    }
  });
  return result;
}

function pairedRatio(numerator, denominator) {
  return median(numerator.map((v, i) => v / denominator[i]));
}

// ---- Cases ----

// A case's `targets`, all of which it must meet:
//   ceiling  module time per call <= limit x the ceiling's
//   raw      module throughput >= limit x raw C's
//   copy     module >= limit x faster than the two-call copy (strings)
//   encodeInto  module not slower than encodeInto and a hash of its view
// `checked`: the ceiling's time is also held to the plain binding's (<= 1).
const cases = [];
function addCase(kase) {
  if (!onlyFiles && (!filter || filter.test(kase.name))) cases.push(kase);
}

const floorCheck = (alg) => FLOOR[alg.floorResult];
const SMALL = 256;  // up to here, per-call cost is what a row measures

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

const STREAM_TOTAL = 16 * MiB;
const streamInput = randomBuffer(STREAM_TOTAL);
// Views into the one input; only one chunk size's are kept, since 256 Ki
// small views weigh on every later garbage collection.
let chunkViews = { size: 0, views: [] };
function chunksOf(size) {
  if (chunkViews.size !== size) {
    const views = [];
    for (let offset = 0; offset < STREAM_TOTAL; offset += size) views.push(streamInput.subarray(offset, offset + size));
    chunkViews = { size, views };
  }
  return chunkViews.views;
}
// One op: a new hasher, the whole input in chunks, its digest.
const streamBody = (make) =>
  `const h = ${make}; for (let j = 0; j < chunks.length; j++) h.update(chunks[j]); r = h.digest()`;
for (const alg of ALGS.slice(0, 3)) {
  const expected = alg.ceiling(streamInput);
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
          if (h.digest() !== expected) throw new Error(`${this.name}: ${who} digest differs`);
        }
      },
      contenders() {
        const chunks = chunksOf(chunk);
        return [
          jsContender('module', this.name, streamBody(alg.make), { K: alg.Module, chunks }, expected, HASHING),
          ...against(alg, (f, K) => jsContender('against', this.name, streamBody(alg.make), { K, chunks }, expected,
            HASHING)),
          jsContender('floor', this.name, streamBody('new K()'), { K: F.Hasher, chunks }, FLOOR.u64),
          jsContender('ceiling', this.name, streamBody('new K()'), { K: alg.Ceiling, chunks }, expected, HASHING),
          jsContender('plain', this.name, streamBody('new K()'), { K: alg.Plain, chunks }, expected, HASHING),
          rawContender((n) => R.stream(alg.raw, streamInput, chunk, n)),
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

// Node's own hashes, beside the module's XXH3-64 on the same Buffers.
const cryptoCases = [];
for (const size of SIZES) {
  const name = `crypto · Buffer ${sizeName(size)}`;
  if (onlyFiles || (filter && !filter.test(name))) continue;
  const x = randomBuffer(size);
  // crypto.hash is Node 20.12's; older ones do the same with createHash.
  const hash = crypto.hash || ((algorithm, data) => crypto.createHash(algorithm).update(data).digest());
  const xxh3 = M.xxh3.xxh64;
  const expected = xxh3(x);
  const digestOf = (length) => (r) => {
    if (!Buffer.isBuffer(r) || r.length !== length) throw new Error('crypto.hash gave no digest');
  };
  cryptoCases.push({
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

// xxhash-napi/extra's crypto-style API beside the module calls it stands for.
const extra = require('../extra.js');
const styleCases = onlyFiles ? [] : require('./crypto-style.js').styleCases({ M, extra, jsContender, randomBuffer,
  asciiString, chunksOf, streamInput, sizeName, KiB }).filter((kase) => !filter || filter.test(kase.name));

// ---- Reporting ----

function speed(nsPerOp, kase) {
  return kase.gbps ? kase.bytes / nsPerOp : 1e3 / nsPerOp;  // GB/s or Mop/s
}

function fmt(v) {
  if (!Number.isFinite(v)) return String(v);
  if (v >= 100) return v.toFixed(0);
  if (v >= 10) return v.toFixed(1);
  if (v >= 0.1) return v.toFixed(2);
  return v.toPrecision(2);
}

function cell(samples, kase, unit = '') {
  if (!samples) return '—';
  const speeds = samples.map((ns) => (unit ? 1e3 / ns : speed(ns, kase)));
  return `${fmt(median(speeds))}${unit} (${fmt(quantile(speeds, 0.25))}–${fmt(quantile(speeds, 0.75))})`;
}

// One target's verdict: what it asks, what was measured, whether it is met.
function judgeOne(t, s) {
  if (t.kind === 'ceiling') {
    const v = pairedRatio(s.module, s.ceiling);
    return { text: `time ≤ ${t.limit.toFixed(2)}× ceiling`, measured: `${v.toFixed(3)}×`, met: v <= t.limit };
  }
  if (t.kind === 'raw') {
    const v = pairedRatio(s.raw, s.module);
    return { text: `speed ≥ ${t.limit.toFixed(2)}× raw C`, measured: `${v.toFixed(3)}×`, met: v >= t.limit };
  }
  if (t.kind === 'copy') {
    // The copy hashes the same bytes with the same code after the plain
    // two-call UTF-8 copy, so the ratio is what the module's conversion
    // saves. (Against the floor alone, which hashes nothing, a slow hash of
    // a long string could never win.)
    const v = pairedRatio(s.copy, s.module);
    return { text: `≥ ${t.limit.toFixed(2)}× faster than two-call copy`, measured: `${v.toFixed(2)}× faster`,
      met: v >= t.limit };
  }
  const v = pairedRatio(s.encodeInto, s.module);
  return { text: 'not slower than encodeInto', measured: `${v.toFixed(2)}× encodeInto`, met: v >= 1 };
}

function judge(kase, s) {
  if (kase.targets.length === 0) return { text: '—', measured: '—', met: null };
  const verdicts = kase.targets.map((t) => judgeOne(t, s));
  return {
    text: verdicts.map((v) => v.text).join('; '),
    measured: verdicts.map((v) => v.measured).join('; '),
    met: verdicts.every((v) => v.met),
  };
}

const files = require('./files.js').fileBench({ quick, filter, timer: require('./build.js').timedFile });
if (noFiles) files.cases.length = 0;

async function main() {
  const total = cases.length + cryptoCases.length + styleCases.length + (files.cases.length ? 1 : 0);
  const started = Date.now();
  let done = 0;
  const progress = (name) => process.stderr.write(`[${++done}/${total}] ${name}\n`);

  // The ceiling against the published empty-input values, then the module
  // against the ceiling on every input.
  const empty = Buffer.alloc(0);
  const known = [[C.xxh32, 0x02cc5d05], [C.xxh64, 0xef46db3751d8e999n], [C.xxh3_64, 0x2d06800538d394c2n],
    [C.xxh3_128, 0x99aa06d3014798d86001c324468d497fn]];
  for (const [f, value] of known) {
    if (f(empty) !== value) throw new Error(`ceiling: wrong hash of the empty input: ${f(empty)}`);
  }
  for (const kase of cases) kase.verify();
  for (const kase of styleCases) kase.verify();

  const rows = [];
  for (const kase of cases) {
    progress(kase.name);
    const s = await measure(kase.contenders());
    const verdict = judge(kase, s);
    rows.push({ kase, s, verdict });
  }
  const cryptoRows = [];
  for (const kase of cryptoCases) {
    progress(kase.name);
    cryptoRows.push({ kase, s: await measure(kase.contenders()) });
  }

  const styleRows = [];
  for (const kase of styleCases) {
    progress(kase.name);
    styleRows.push({ kase, s: await measure(kase.contenders()) });
  }

  let wasmSection = null;
  if (!noWasm) {
    wasmSection = await require('./wasm.js').run({ M, measure, jsContender, median, pairedRatio, cell, filter,
      progress: (name) => process.stderr.write(`[wasm] ${name}\n`), randomBuffer, asciiString, mixedString, sizeName });
  }

  let fileRows = null;
  if (files.cases.length) {
    progress('files: xxhsum-js against xxhsum on 1 GiB');
    fileRows = files.run((text) => process.stderr.write(`  ${text}\n`));
  }

  const out = [];
  const cpu = os.cpus()[0] ? os.cpus()[0].model.trim() : 'unknown CPU';
  out.push(`Node ${process.version} on ${cpu} (${os.cpus().length} threads); XXH3 code path: ${B.xxh3Path}; ` +
    `${quick ? 'quick' : 'full'} run, median of ${TRIALS} or more trials of ~${TRIAL_NS / 1e6} ms each ` +
    '(interquartile range in brackets).');
  let met = 0;
  let counted = 0;
  const missed = [];
  // The ceiling is only a ceiling if it is not slower than the plain way.
  let ceilingChecked = 0;
  const ceilingSlower = [];
  if (rows.length) {
    out.push('');
    out.push('Mop/s for small inputs, GB/s (10^9 bytes/s) for 64 KiB and up and for streams. ' +
      'Ceiling: the ideal binding, the fewest Node-API calls that read the same arguments and make the same result ' +
      '(a Buffer: `napi_get_typedarray_info`, which is its type test too; a string: that failed test, its length ' +
      'in UTF-16 units, then its UTF-8 in one call into a stack buffer; a seed: one call if passed; an update: ' +
      '`napi_unwrap`, the view, the hash, `this`), written plainly, with the module\'s own hashing code. ' +
      'Floor: the ceiling\'s Node-API calls, hashing nothing; for Buffers of 64 KiB and up, its calls per second. ' +
      'Plain C: a straightforward C binding of the system\'s libxxhash (`napi_is_typedarray`, then ' +
      '`napi_get_typedarray_info`; a string by the two-call UTF-8 copy; a seed\'s `napi_typeof`, then its value). ' +
      'Raw C: the module\'s hashing code looped in C. ' +
      'Two-call copy (strings, in the targets): the ceiling with the string read as the plain binding reads it. ' +
      'encodeInto (strings of 64 KiB and up): TextEncoder.encodeInto into one reused Uint8Array, then the module\'s ' +
      'hash of that view. ' +
      'Module ÷ ceiling, ceiling ÷ plain: time per call, 1.00 = equal, above 1 = the first is slower. ' +
      'Ratios are medians of the ratios within each round of trials.');
    out.push('');
    if (A) {
      out.push(`Against: ${againstFile}, another build of the module; module ÷ against: time per call.`);
      out.push('');
    }
    out.push('| Case | Unit | Module | Floor | Ceiling | Plain C | Raw C | Module ÷ ceiling | Ceiling ÷ plain | ' +
      `${A ? 'Module ÷ against | ' : ''}Target | Measured | Met |`);
    out.push(`| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ${A ? '---: | ' : ''}--- | ---: | :---: |`);
  }
  for (const { kase, s, verdict } of rows) {
    const unit = kase.gbps ? 'GB/s' : 'Mop/s';
    const ratio = pairedRatio(s.module, s.ceiling).toFixed(3);
    const versusPlain = s.plain ? pairedRatio(s.ceiling, s.plain) : null;
    const mark = verdict.met === null ? '—' : verdict.met ? 'met' : '**not met**';
    if (verdict.met !== null) {
      counted++;
      if (verdict.met) met++;
      else missed.push(`${kase.name}: ${verdict.text}, measured ${verdict.measured}`);
    }
    if (kase.checked) {
      ceilingChecked++;
      if (!(versusPlain <= 1)) ceilingSlower.push(`${kase.name}: ceiling ÷ plain ${versusPlain.toFixed(3)}`);
    }
    // A one-shot floor hashes nothing, so its bytes per second mean nothing:
    // its calls per second are shown instead.
    const floorCell = cell(s.floor, kase, kase.gbps && kase.buffer ? ' Mop/s' : '');
    out.push(`| ${kase.name} | ${unit} | ${cell(s.module, kase)} | ${floorCell} | ${cell(s.ceiling, kase)} | ` +
      `${cell(s.plain, kase)} | ${cell(s.raw, kase)} | ${ratio} | ` +
      `${versusPlain === null ? '—' : versusPlain.toFixed(3)} | ` +
      `${A ? `${s.against ? pairedRatio(s.module, s.against).toFixed(3) : '—'} | ` : ''}` +
      `${verdict.text} | ${verdict.measured} | ${mark} |`);
  }
  if (cryptoRows.length) {
    out.push('');
    out.push('Node\'s crypto.hash (digest as a Buffer) beside the module\'s XXH3-64 on the same input:');
    out.push('');
    out.push('| Input | Unit | md5 | sha1 | XXH3-64 (module) | XXH3-64 ÷ md5 speed | XXH3-64 ÷ sha1 speed |');
    out.push('| --- | --- | ---: | ---: | ---: | ---: | ---: |');
    for (const { kase, s } of cryptoRows) {
      out.push(`| ${kase.name.replace(/^crypto · /, '')} | ${kase.gbps ? 'GB/s' : 'Mop/s'} | ${cell(s.md5, kase)} | ` +
        `${cell(s.sha1, kase)} | ${cell(s.module, kase)} | ${pairedRatio(s.md5, s.module).toFixed(1)}× | ` +
        `${pairedRatio(s.sha1, s.module).toFixed(1)}× |`);
    }
  }
  if (wasmSection) {
    out.push('');
    out.push(...wasmSection.lines);
    for (const v of wasmSection.verdicts) {
      counted++;
      if (v.met) met++;
      else missed.push(`${v.name}: ${v.text}, measured ${v.measured}`);
    }
  }
  if (styleRows.length) {
    out.push('');
    out.push('xxhash-napi/extra\'s crypto-style API beside the module call it stands for (ours ÷ baseline: time per op):');
    out.push('');
    out.push('| Case | Unit | Ours | Baseline | Baseline is | Ours ÷ baseline | Target | Met |');
    out.push('| --- | --- | ---: | ---: | --- | ---: | --- | :---: |');
    for (const { kase, s } of styleRows) {
      const v = pairedRatio(s.ours, s.baseline);
      const ok = kase.limit === null ? null : v <= kase.limit;
      if (ok !== null) {
        counted++;
        if (ok) met++;
        else missed.push(`${kase.name}: time ≤ ${kase.limit.toFixed(2)}× ${kase.baselineName}, measured ${v.toFixed(3)}×`);
      }
      out.push(`| ${kase.name} | ${kase.gbps ? 'GB/s' : 'Mop/s'} | ${cell(s.ours, kase)} | ${cell(s.baseline, kase)} | ` +
        `${kase.baselineName} | ${v.toFixed(3)}× | ${ok === null ? '—' : `≤ ${kase.limit.toFixed(2)}×`} | ` +
        `${ok === null ? '—' : ok ? 'met' : '**not met**'} |`);
    }
  }
  if (fileRows) {
    out.push('');
    out.push(...fileRows.lines);
    for (const v of fileRows.verdicts) {
      counted++;
      if (v.met) met++;
      else missed.push(`${v.name}: ${v.text}, measured ${v.measured}`);
    }
  }
  out.push('');
  if (missed.length) {
    out.push('Not met:');
    for (const line of missed) out.push(`- ${line}`);
    out.push('');
  }
  if (ceilingSlower.length) {
    out.push('Ceiling slower than the plain binding:');
    for (const line of ceilingSlower) out.push(`- ${line}`);
    out.push('');
  }
  if (ceilingChecked) {
    out.push(`ceiling not slower than the plain binding: ${ceilingChecked - ceilingSlower.length}/${ceilingChecked} ` +
      `rows of ${SMALL} B and less`);
  }
  out.push(`targets met: ${met}/${counted}`);
  process.stdout.write(out.join('\n') + '\n');
  process.stderr.write(`${checkedResults} results checked; ${((Date.now() - started) / 1000).toFixed(1)} s\n`);
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
