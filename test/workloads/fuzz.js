'use strict';

// The differential fuzz run that test/fuzz.test.js starts in a child process
// (so a crash in the add-on ends this process, not the test runner). Every
// case hashes one input with every one-shot function and every streaming
// class and compares each result with the oracle's (libxxhash) answer.
//
// Environment: XXH_ORACLE (the compiled oracle), XXH_FUZZ_SEED, XXH_FUZZ_CASES,
// and XXH_FUZZ_CASE to run that one case alone. Each case is drawn from its
// own PRNG seeded by (seed, case index), so a single case replays without
// the ones before it.
//
// Output: one JSON line per event on stdout: {start}, {mismatch}, {done}.

const fs = require('node:fs');
const { ROOT, MASK64, effectiveSeed64, fillGenerated, Oracle, makeRng } = require('./oracle');
const { randomString } = require('../../tools/shared/strings');

const DEFAULT_SEED = 0x5eed2a11n;
const DEFAULT_CASES = 2000;
// Up to this many mismatches are described in full; all are counted.
const DESCRIBED = 20;

// Past this length an input is generated on both sides of the pipe.
const GENERATE_FROM = 64 * 1024;
// The add-on first encodes a string into an inline 4096-byte scratch and
// keeps that when at least 4 bytes were left over; otherwise it sizes a heap
// buffer for units * 3 + 1 bytes, or asks for the exact UTF-8 size first once
// that worst case passes 64 MiB. Each edge gets cases of its own.
const INLINE_BYTES = 4096;
const INLINE_UNITS = Math.floor((INLINE_BYTES - 1) / 3);
const EXACT_SIZE_UNITS = Math.floor((64 * 1024 * 1024 - 1) / 3) + 1;
// Case indices with this remainder are strings at the exact-size edge, so
// every run of 1000 cases or more has some, whatever the seed.
const HUGE_EVERY = 1000;
const HUGE_AT = 777;

const KIB = 1024;
const MIB = 1024 * 1024;

function parseSeed(text) {
  if (text === undefined || text === '') return DEFAULT_SEED;
  return BigInt(text.trim()) & MASK64;
}

function hex(v) {
  if (typeof v === 'bigint') return `${v < 0n ? '-' : ''}0x${(v < 0n ? -v : v).toString(16)}n`;
  if (typeof v === 'number') return Number.isInteger(v) && v >= 0 && !Object.is(v, -0) ? `0x${v.toString(16)}` : String(v);
  return String(v);
}

// XXH3 consumes (secret length - 64) / 8 stripes of 64 bytes per block.
const blockLength = (secretLen) => Math.floor((secretLen - 64) / 8) * 64;

function pickSecretLength(rng) {
  switch (rng.weighted({ min: 2, near: 3, default: 2, eights: 2, any: 4 })) {
    case 'min': return 136;
    case 'near': return rng.int(136, 144);
    case 'default': return 192;
    case 'eights': return Math.max(136, 136 + 8 * rng.int(0, 239) + rng.int(-1, 1));
    default: return rng.int(136, 2048);
  }
}

// A length (bytes, or UTF-16 units for strings) near the edges where the
// algorithms change paths: 16/128/240-byte XXH3 ranges, 16- and 32-byte
// XXH32/XXH64 stripes, 64-byte XXH3 stripes and its blocks, the 256-byte
// streaming buffer, and a few MiB for the long loops.
function pickLength(rng, bucket, secretLen) {
  switch (bucket) {
    case 'tiny': return rng.int(0, 16);
    case 'short': return rng.int(17, 128);
    case 'mid': return rng.int(129, 240);
    // Where clang 14, with SIMD128 and no builtins, has miscompiled XXH3's
    // mid-size paths for WebAssembly: every length of that range is drawn.
    case 'wasm-trap': return rng.int(17, 299);
    case 'edge240': return rng.int(236, 260);
    case 'block': {
      const base = rng.chance(0.5) ? 1024 : blockLength(secretLen);
      return Math.max(0, base * rng.int(1, 6) + rng.pick([-65, -64, -63, -33, -1, 0, 1, 33, 63, 64, 65]));
    }
    case 'multiple': return Math.max(0, rng.pick([16, 32, 64, 256, 1024, 4096]) * rng.int(1, 64) + rng.int(-1, 1));
    case 'kib': return rng.int(1 * KIB, 64 * KIB);
    case 'large': return rng.int(64 * KIB, 1 * MIB);
    case 'mib': return rng.chance(0.2) ? 4 * MIB + rng.int(-1, 1) : rng.int(1 * MIB, 4 * MIB + 64);
    case 'scratch': return INLINE_UNITS + rng.int(-3, 3);
    case 'utf8edge': return INLINE_BYTES + rng.int(-12, 8);
    case 'huge': return EXACT_SIZE_UNITS + rng.int(-3, 3);
    default: throw new Error(`unknown bucket ${bucket}`);
  }
}

const isHigh = (u) => u >= 0xd800 && u <= 0xdbff;
const isLow = (u) => u >= 0xdc00 && u <= 0xdfff;

// About `bytes` of UTF-8 (give or take a character) whose last characters
// are multi-byte or lone surrogates, so the inline encoding stops at, or just
// short of, the end of its buffer in every way a character can.
function edgeString(rng, bytes) {
  const tailKinds = ['\u00e9', '\u20ac', '\ud83d\ude00', '\ud800', '\udfff', 'a'];
  let tail = '';
  for (let n = rng.int(1, 3); n > 0; n--) tail += rng.pick(tailKinds);
  const head = randomString(rng, rng.int(0, 200), 'mixed');
  const pad = Math.max(0, bytes - Buffer.byteLength(head + tail, 'utf8'));
  return head + 'p'.repeat(pad) + tail;
}

// A seed argument: the value passed and what the add-on must make of it.
function pickSeed32(rng) {
  switch (rng.weighted({ random: 10, number: 2, zero: 1, max: 1, undefined: 1, null: 1, absent: 1 })) {
    case 'zero': return { arg: 0, seed: 0 };
    case 'number': {
      // Any other number is taken as `>>> 0` takes it.
      const n = rng.pick([-1, -0, 1.5, -2.75, 2 ** 32 + rng.u32(), -(2 ** 40) - rng.u32(), 2 ** 53, NaN, Infinity, -Infinity, rng.u32() + 0.5]);
      return { arg: n, seed: n >>> 0 };
    }
    case 'max': return { arg: 0xffffffff, seed: 0xffffffff };
    case 'undefined': return { arg: undefined, seed: 0 };
    case 'null': return { arg: null, seed: 0 };
    case 'absent': return { absent: true, seed: 0 };
    default: {
      const s = rng.u32();
      return { arg: s, seed: s };
    }
  }
}

function pickSeed64(rng) {
  let arg;
  switch (rng.weighted({ u64: 8, small: 2, zero: 1, negative: 3, wide: 3, pow64: 1, undefined: 1, null: 1, absent: 1 })) {
    case 'small': arg = BigInt(rng.int(1, 1000)); break;
    case 'zero': arg = 0n; break;
    case 'negative': arg = -rng.u64(); break;
    case 'wide': arg = rng.bigBits(rng.int(65, 320)) * (rng.chance(0.5) ? 1n : -1n); break;
    case 'pow64': arg = rng.pick([1n << 64n, (1n << 64n) + 1n, -(1n << 64n), (1n << 64n) - 1n, -((1n << 64n) - 1n), 1n << 63n]); break;
    case 'undefined': return { arg: undefined, seed: 0n };
    case 'null': return { arg: null, seed: 0n };
    case 'absent': return { absent: true, seed: 0n };
    default: arg = rng.u64();
  }
  return { arg, seed: effectiveSeed64(arg) };
}

// Another BigInt with the same lowest 64 bits of magnitude, so each function
// of a case sees a different spelling of the same seed.
function aliasSeed64(rng, s) {
  if (typeof s.arg !== 'bigint') return s;
  switch (rng.int(0, 3)) {
    case 0: return s;
    case 1: return { arg: -s.seed, seed: s.seed };
    case 2: return { arg: s.seed + (rng.bigBits(rng.int(1, 128)) << 64n), seed: s.seed };
    default: return { arg: -(s.seed + (rng.bigBits(rng.int(1, 128)) << 64n)), seed: s.seed };
  }
}

const seedArgs = (s) => (s.absent ? [] : [s.arg]);
const seedText = (s) => (s.absent ? '(absent)' : hex(s.arg));

// A Uint8Array-family view of `len` bytes, written by `fill(target, at)`.
function makeView(rng, kind, len, fill) {
  if (kind === 'buffer') {
    const b = rng.chance(0.5) ? Buffer.allocUnsafe(len) : Buffer.alloc(len);
    fill(b, 0);
    return { view: b, offset: b.byteOffset, type: 'Buffer' };
  }
  if (kind === 'u8') {
    const u = new Uint8Array(len);
    fill(u, 0);
    return { view: u, offset: 0, type: 'Uint8Array' };
  }
  // An odd offset into a larger array whose other bytes are noise.
  const offset = 2 * rng.int(0, 31) + 1;
  const tail = rng.int(0, 17);
  const backing = rng.chance(0.5) ? Buffer.alloc(offset + len + tail) : new Uint8Array(offset + len + tail);
  backing.set(rng.bytes(offset), 0);
  backing.set(rng.bytes(tail), offset + len);
  fill(backing, offset);
  return { view: backing.subarray(offset, offset + len), offset, type: `${backing.constructor.name} window` };
}

function makeCase(seed, index) {
  const rng = makeRng(seed, index);
  const secretLen = pickSecretLength(rng);
  const huge = index % HUGE_EVERY === HUGE_AT;
  const kind = huge ? 'string' : rng.weighted({ buffer: 3, u8: 2, window: 3, string: 3 });
  const bucket = huge
    ? 'huge'
    : rng.weighted({
        tiny: 14, short: 14, mid: 10, edge240: 8, 'wasm-trap': 10, block: 12, multiple: 12, kib: 10, large: 4, mib: 2,
        ...(kind === 'string' ? { scratch: 6, utf8edge: 6 } : {}),
      });
  const length = pickLength(rng, bucket, secretLen);
  const c = { index, kind, bucket, secretLen };

  if (kind === 'string') {
    c.profile = bucket === 'huge' || bucket === 'scratch'
      ? rng.pick(['ascii', 'bmp3', 'mixed'])
      : rng.weighted({ ascii: 2, bmp3: 1, mixed: 4, surrogates: 2 });
    c.input = bucket === 'utf8edge' ? edgeString(rng, length) : randomString(rng, length, c.profile);
    c.bytes = Buffer.from(c.input, 'utf8');
    c.units = c.input.length;
    c.type = 'string';
  } else if (length >= GENERATE_FROM) {
    c.generated = { seed: rng.u32() || 1, len: length };
    const v = makeView(rng, kind, length, (t, at) => fillGenerated(t, at, length, c.generated.seed));
    Object.assign(c, { input: v.view, bytes: v.view, offset: v.offset, type: v.type });
  } else {
    const content = fillGenerated(new Uint8Array(length), 0, length, rng.u32());
    const v = makeView(rng, kind, length, (t, at) => t.set(content, at));
    Object.assign(c, { input: v.view, bytes: v.view, offset: v.offset, type: v.type });
  }

  const secret = rng.bytes(secretLen);
  c.secret = secret;
  c.secretArg = rng.chance(0.3) ? makeView(rng, 'window', secretLen, (t, at) => t.set(secret, at)).view : secret;
  c.secret192 = rng.bytes(192);

  c.seed32 = pickSeed32(rng);
  c.seed64 = pickSeed64(rng);
  c.seed64For = {};
  for (const fn of ['xxh64', 'xxh3.xxh64', 'xxh3.xxh128', 'Xxh64', 'Xxh3.withSeed', 'Xxh128.withSeed']) {
    c.seed64For[fn] = aliasSeed64(rng, c.seed64);
  }

  // One checkpoint that every stream digests at, so one more oracle
  // answer (for the prefix) checks all the mid-stream digests.
  c.checkpoint = safeSplit(c, rng.int(0, unitLength(c)));
  c.rngState = rng; // the streams draw their plans from the same case PRNG
  return c;
}

// Strings are split in UTF-16 units, byte inputs in bytes.
const unitLength = (c) => c.input.length;

// Never between the two halves of a surrogate pair: split there, each half
// would encode as U+FFFD and the pieces would no longer spell the input.
function safeSplit(c, at) {
  if (c.kind !== 'string' || at <= 0 || at >= c.input.length) return at;
  return isHigh(c.input.charCodeAt(at - 1)) && isLow(c.input.charCodeAt(at)) ? at + 1 : at;
}

const STYLES = {
  tiny: { mean: 1.5, size: (rng) => rng.int(0, 3) },
  small: { mean: 40, size: (rng) => rng.int(0, 80) },
  boundary: {
    mean: 250,
    size: (rng) => rng.pick([0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 239, 240, 241, 255, 256, 257, 1023, 1024, 1025]),
  },
  random: { mean: null, size: (rng, range) => rng.int(0, Math.max(1, Math.floor(range / 4))) },
  whole: { mean: null, size: (rng, range) => range },
};

// Piece bounds covering [from, to), in a style whose piece count stays
// modest for the range.
function planPieces(rng, c, from, to) {
  const range = to - from;
  const allowed = Object.keys(STYLES).filter((k) => STYLES[k].mean === null || range / STYLES[k].mean <= 20000);
  const style = rng.pick(allowed);
  const bounds = [];
  let at = from;
  while (at < to) {
    let size = STYLES[style].size(rng, range);
    if (rng.chance(0.03)) size = 0;
    const end = safeSplit(c, Math.min(to, at + size));
    bounds.push([at, end]);
    at = end;
  }
  if (bounds.length === 0 || rng.chance(0.1)) bounds.push([to, to]);
  return { style, bounds };
}

// The value update() gets for one piece. A copied piece is overwritten once
// consumed: the stream must have taken its bytes, not kept a reference.
function pieceValue(rng, c, a, b) {
  if (c.kind === 'string') {
    const s = c.input.slice(a, b);
    const r = rng.u32() % 10;
    if (r < 7) return { value: s, len: Buffer.byteLength(s, 'utf8') };
    const copy = r < 9 ? Buffer.from(s, 'utf8') : new Uint8Array(Buffer.from(s, 'utf8'));
    return { value: copy, len: copy.length, scribble: true };
  }
  const view = c.input.subarray(a, b);
  if (rng.chance(0.8)) return { value: view, len: view.length };
  const copy = rng.chance(0.5) ? Buffer.from(view) : new Uint8Array(view);
  return { value: copy, len: copy.length, scribble: true };
}

// Each stream: how it is made, and (for a 'reset' start) how it is put back
// to the case's seed after some throwaway input.
function streamKinds(c) {
  return [
    {
      name: 'Xxh32',
      make: (rng, reset) => (reset ? new m.Xxh32(rng.u32()) : new m.Xxh32(...seedArgs(c.seed32))),
      reset: (h) => h.reset(...seedArgs(c.seed32)),
      want: (a) => a.stream32,
      seedText: seedText(c.seed32),
    },
    {
      name: 'Xxh64',
      make: (rng, reset) => (reset ? new m.Xxh64(rng.u64()) : new m.Xxh64(...seedArgs(c.seed64For.Xxh64))),
      reset: (h) => h.reset(...seedArgs(c.seed64For.Xxh64)),
      want: (a) => a.stream64,
      seedText: seedText(c.seed64For.Xxh64),
    },
    {
      name: 'Xxh3.withSeed',
      make: () => m.xxh3.Xxh3.withSeed(...seedArgs(c.seed64For['Xxh3.withSeed'])),
      reset: (h) => h.reset(),
      want: (a) => a.stream3_seed,
      seedText: seedText(c.seed64For['Xxh3.withSeed']),
    },
    ...[['Xxh3', m.xxh3.Xxh3, (a) => a.stream3_secret192], ['Xxh128', extra.Xxh128, (a) => a.stream128_secret192]]
      .map(([name, Class, want]) => ({
        name: `${name}.withSecret`,
        make: (rng) => {
          // The factory copies the secret: scribbling on the caller's array
          // afterwards must not change the stream.
          const arg = rng.chance(0.5) ? Uint8Array.from(c.secret192) : makeView(rng, 'window', 192, (t, at) => t.set(c.secret192, at)).view;
          const h = Class.withSecret(arg);
          if (rng.chance(0.5)) arg.fill(0xa5);
          return h;
        },
        reset: (h) => h.reset(),
        want,
        seedText: '192-byte secret',
      })),
    {
      name: 'Xxh128.withSeed',
      make: () => extra.Xxh128.withSeed(...seedArgs(c.seed64For['Xxh128.withSeed'])),
      reset: (h) => h.reset(),
      want: (a) => a.stream128_seed,
      seedText: seedText(c.seed64For['Xxh128.withSeed']),
    },
  ];
}

let m; // the add-on, loaded by main() only: describeCase() must not need it
let extra; // xxhash-napi/extra, likewise

function describeCase(c) {
  const d = {
    case: c.index,
    input: c.type,
    bucket: c.bucket,
    byteLength: c.bytes.length,
    seed32: seedText(c.seed32),
    seed64: Object.fromEntries(Object.entries(c.seed64For).map(([k, v]) => [k, seedText(v)])),
    effectiveSeed64: hex(c.seed64.seed),
    secretLength: c.secretLen,
    checkpoint: c.checkpoint,
  };
  if (c.kind === 'string') Object.assign(d, { units: c.units, profile: c.profile });
  if (c.offset !== undefined) d.byteOffset = c.offset;
  if (c.generated) d.generatorSeed = c.generated.seed;
  return d;
}

async function runCase(oracle, c, stats, report) {
  const full = oracle.query({
    ...(c.generated && c.kind !== 'string' ? { generated: c.generated } : { bytes: c.bytes }),
    seed32: c.seed32.seed,
    seed64: c.seed64.seed,
    secret: c.secret,
    secret192: c.secret192,
  });
  const prefixBytes = c.kind === 'string' ? Buffer.from(c.input.slice(0, c.checkpoint), 'utf8') : null;
  const prefix = oracle.query({
    ...(c.kind === 'string'
      ? { bytes: prefixBytes }
      : c.generated ? { generated: { seed: c.generated.seed, len: c.checkpoint } } : { bytes: c.bytes.subarray(0, c.checkpoint) }),
    seed32: c.seed32.seed,
    seed64: c.seed64.seed,
    secret192: c.secret192,
  });

  const got = [];
  const len = c.bytes.length;
  const x = c.input;
  const s64 = (fn) => seedArgs(c.seed64For[fn]);
  got.push(['xxh32', m.xxh32(x, ...seedArgs(c.seed32)), (a) => a.xxh32]);
  got.push(['xxh64', m.xxh64(x, ...s64('xxh64')), (a) => a.xxh64]);
  got.push(['xxh3.xxh64', m.xxh3.xxh64(x, ...s64('xxh3.xxh64')), (a) => a.xxh3_64]);
  got.push(['xxh3.xxh128', m.xxh3.xxh128(x, ...s64('xxh3.xxh128')), (a) => a.xxh3_128]);
  got.push(['xxh3.xxh64WithSecret', m.xxh3.xxh64WithSecret(x, c.secretArg), (a) => a.xxh3_64_secret]);
  got.push(['xxh3.xxh128WithSecret', m.xxh3.xxh128WithSecret(x, c.secretArg), (a) => a.xxh3_128_secret]);
  stats.bytes += 6 * len;

  const rng = c.rngState;
  const mid = [];
  const plans = {};
  for (const k of streamKinds(c)) {
    const viaReset = rng.chance(0.4);
    const h = k.make(rng, viaReset);
    const feed = (bounds) => {
      for (const [a, b] of bounds) {
        const p = pieceValue(rng, c, a, b);
        const back = h.update(p.value);
        if (back !== h) report({ fn: `${k.name}.update`, got: 'a value other than this', want: 'this' });
        if (p.scribble) p.value.fill(0x5a);
        stats.bytes += p.len;
      }
    };
    if (viaReset) {
      const junk = rng.bytes(rng.pick([0, 1, 7, 100, 300, 5000]));
      h.update(junk);
      if (rng.chance(0.5)) h.digest();
      stats.bytes += junk.length;
      k.reset(h);
    }
    const before = planPieces(rng, c, 0, c.checkpoint);
    const after = planPieces(rng, c, c.checkpoint, unitLength(c));
    plans[k.name] = { start: viaReset ? 'reset' : 'fresh', seed: k.seedText, styles: [before.style, after.style] };
    feed(before.bounds);
    mid.push([`${k.name} digest at checkpoint`, h.digest(), k.want]);
    feed(after.bounds);
    const first = h.digest();
    const again = h.digest();
    got.push([`${k.name}.digest`, first, k.want]);
    got.push([`${k.name}.digest (again)`, again, k.want]);
  }
  stats.streams += Object.keys(plans).length;

  const [wantFull, wantPrefix] = await Promise.all([full, prefix]);
  const compare = (list, answer, where) => {
    for (const [fn, value, pick] of list) {
      const want = pick(answer);
      if (typeof value !== typeof want || value !== want) {
        report({ fn, got: `${typeof value} ${hex(value)}`, want: `${typeof want} ${hex(want)}`, where, streams: plans });
      }
    }
  };
  compare(got, wantFull, 'whole input');
  compare(mid, wantPrefix, `prefix of ${c.checkpoint} ${c.kind === 'string' ? 'units' : 'bytes'}`);
}

async function main() {
  m = require(ROOT);
  extra = require(`${ROOT}/extra.js`);
  const seed = parseSeed(process.env.XXH_FUZZ_SEED);
  const only = process.env.XXH_FUZZ_CASE;
  const cases = Number.parseInt(process.env.XXH_FUZZ_CASES || String(DEFAULT_CASES), 10);
  if (!(cases >= 0)) throw new Error(`bad XXH_FUZZ_CASES: ${process.env.XXH_FUZZ_CASES}`);
  const indices = only !== undefined && only !== '' ? [Number.parseInt(only, 10)] : null;

  const out = (obj) => fs.writeSync(1, `${JSON.stringify(obj)}\n`);
  const oracle = new Oracle(process.env.XXH_ORACLE);
  const stats = { cases: 0, bytes: 0, streams: 0, mismatches: 0, buckets: {}, kinds: {} };
  const started = Date.now();
  const total = indices ? indices.length : cases;
  for (let n = 0; n < total; n++) {
    const index = indices ? indices[n] : n;
    out({ start: index });
    const c = makeCase(seed, index);
    const report = (r) => {
      stats.mismatches++;
      if (stats.mismatches <= DESCRIBED) out({ mismatch: { ...r, seed: `0x${seed.toString(16)}`, ...describeCase(c) } });
    };
    await runCase(oracle, c, stats, report);
    stats.cases++;
    stats.buckets[c.bucket] = (stats.buckets[c.bucket] || 0) + 1;
    stats.kinds[c.type] = (stats.kinds[c.type] || 0) + 1;
  }
  const closed = await oracle.close();
  out({ done: { ...stats, seed: `0x${seed.toString(16)}`, ms: Date.now() - started, oracleExit: closed } });
}

if (require.main === module) {
  main().catch((err) => {
    fs.writeSync(2, `${err && err.stack ? err.stack : err}\n`);
    process.exit(1);
  });
}

module.exports = { makeCase, describeCase, parseSeed, DEFAULT_SEED };
