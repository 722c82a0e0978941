'use strict';

// Memory soak, started by test/soak.test.js in a child run with --expose-gc.
//
// Millions of one-shot calls (short strings, strings past the stack buffer
// that take the kept heap buffer, Buffers; BigInt seeds up to a thousand
// bits, negative ones included) and about a million hashers created and
// dropped, in batches with a yield and a full GC between them. Every result
// is checked against libxxhash (the oracle), so a corrupted scratch shows up
// as a wrong value, not only as memory.
//
// Environment: XXH_ORACLE, XXH_SOAK_CALLS (one-shot calls, default 3000000),
// XXH_SOAK_HASHERS (default 1000000). Prints one JSON summary line on stdout.

const fs = require('node:fs');
const { ROOT, effectiveSeed64, fillGenerated, Oracle, makeRng } = require('./oracle');

const MIB = 1024 * 1024;
const CALL_BATCH = 25_000;
const HASHER_BATCH = 10_000;

function inputs() {
  const rng = makeRng(0x50a6n);
  const bytes = (n) => fillGenerated(Buffer.alloc(n), 0, n, rng.u32());
  const list = [
    '', 'a', 'hello world', 'naïve café', '日本語のテキスト', '😀 astral 𝄞', 'lone \ud800 high', 'lone \udc00 low',
    'x'.repeat(200), 'é'.repeat(120),
    // 4096 units is the longest string whose worst case fits the stack buffer
    // (1365 units once were, and 4 KiB of UTF-8).
    '\u20ac'.repeat(1365), '\u20ac'.repeat(1366), 'a'.repeat(4091), 'a'.repeat(4092), 'a'.repeat(4095),
    '\u20ac'.repeat(4096), '\u20ac'.repeat(4097), '\u{1F600}'.repeat(2048), '\u20ac'.repeat(4095) + '\ud800',
    'a'.repeat(4097), 'a'.repeat(4088) + '\ud83d\ude00', 'a'.repeat(4089) + '\u20ac', 'a'.repeat(4090) + '\ud800',
    // The kept buffer, in ASCII and in multi-byte text, longer and shorter
    // than the string before.
    'a'.repeat(5000) + '\u20ac'.repeat(300), 'ß'.repeat(8000), '𝄞'.repeat(3000), 'q'.repeat(20_000),
    'Ω\ud83d'.repeat(20_000),
    bytes(0), bytes(7), bytes(64), bytes(241), bytes(1024), bytes(5000), Buffer.from(bytes(40_000)).subarray(3, 33_003),
  ];
  return list;
}

const SEEDS64 = [
  0n, 5n, -5n, (1n << 64n) - 1n, (1n << 64n) + 3n, (1n << 300n) + 7n, -((1n << 1000n) + 9n), 0x9e3779b97f4a7c15n,
];
const SEEDS32 = [0, 1, 0xffffffff, 0x9e3779b1];

const rss = () => process.memoryUsage().rss;

async function settle() {
  await new Promise((resolve) => setImmediate(resolve));
  global.gc();
  await new Promise((resolve) => setImmediate(resolve));
  global.gc();
}

async function main() {
  if (typeof global.gc !== 'function') throw new Error('run with --expose-gc');
  const totalCalls = Number.parseInt(process.env.XXH_SOAK_CALLS || '3000000', 10);
  const totalHashers = Number.parseInt(process.env.XXH_SOAK_HASHERS || '1000000', 10);
  const started = Date.now();

  const xs = inputs();
  const rng = makeRng(0x50a7n);
  const secret = fillGenerated(new Uint8Array(200), 0, 200, rng.u32());
  const secret192 = fillGenerated(new Uint8Array(192), 0, 192, rng.u32());

  // want[i][k]: the oracle's answers for input i with SEEDS64[k] and SEEDS32[k % 4].
  const oracle = new Oracle(process.env.XXH_ORACLE);
  const want = await Promise.all(xs.map((x) => Promise.all(SEEDS64.map((s, k) => oracle.query({
    bytes: typeof x === 'string' ? Buffer.from(x, 'utf8') : x,
    seed32: SEEDS32[k % 4],
    seed64: effectiveSeed64(s),
    secret,
    secret192,
  })))));
  const oracleExit = await oracle.close();

  const m = require(ROOT);
  const { Xxh32, Xxh64 } = m;
  const { Xxh3 } = m.xxh3;
  const stats = {
    calls: 0, heapPathCalls: 0, hashers: 0, digested: 0, mismatches: 0, described: [], batches: 0, oracleExit,
  };
  const fail = (what, got, expected) => {
    stats.mismatches++;
    if (stats.described.length < 20) stats.described.push({ what, got: String(got), want: String(expected) });
  };
  const lengths = xs.map((x) => (typeof x === 'string' ? Buffer.byteLength(x, 'utf8') : x.length));
  // Strings of more UTF-16 units than the stack buffer takes go to the kept
  // buffer on the heap.
  const heapPath = xs.map((x) => typeof x === 'string' && x.length > 4096);

  // Short inputs dominate, as in real use; one call in eight takes a long one.
  const shortIdx = xs.map((_, i) => i).filter((i) => lengths[i] <= 4096 && !heapPath[i]);
  const longIdx = xs.map((_, i) => i).filter((i) => !shortIdx.includes(i));

  let cursor = 0;
  const callBatch = (count) => {
    for (let n = 0; n < count; n++, cursor++) {
      const pool = (cursor & 7) === 7 ? longIdx : shortIdx;
      const i = pool[(cursor >>> 3) % pool.length];
      const k = (cursor * 7) % SEEDS64.length;
      const x = xs[i];
      const w = want[i][k];
      const f = cursor % 6;
      let got;
      let expected;
      switch (f) {
        case 0: got = m.xxh32(x, SEEDS32[k % 4]); expected = w.xxh32; break;
        case 1: got = m.xxh64(x, SEEDS64[k]); expected = w.xxh64; break;
        case 2: got = m.xxh3.xxh64(x, SEEDS64[k]); expected = w.xxh3_64; break;
        case 3: got = m.xxh3.xxh128(x, SEEDS64[k]); expected = w.xxh3_128; break;
        case 4: got = m.xxh3.xxh64WithSecret(x, secret); expected = w.xxh3_64_secret; break;
        default: got = m.xxh3.xxh128WithSecret(x, secret); expected = w.xxh3_128_secret; break;
      }
      if (got !== expected) fail(`one-shot #${f} input ${i} seed ${k}`, got, expected);
      if (heapPath[i]) stats.heapPathCalls++;
    }
    stats.calls += count;
  };

  // Half the hashers are digested and checked; the rest are dropped after an
  // update, or untouched, for the finalizers alone to release.
  let made = 0;
  const hasherBatch = (count) => {
    for (let n = 0; n < count; n++, made++) {
      const i = shortIdx[made % shortIdx.length];
      const k = (made >>> 2) % SEEDS64.length;
      const kind = made & 3;
      let h;
      let expected;
      if (kind === 0) { h = new Xxh32(SEEDS32[k % 4]); expected = want[i][k].stream32; }
      else if (kind === 1) { h = new Xxh64(SEEDS64[k]); expected = want[i][k].stream64; }
      else if (kind === 2) { h = Xxh3.withSeed(SEEDS64[k]); expected = want[i][k].stream3_seed; }
      else { h = Xxh3.withSecret(secret192); expected = want[i][k].stream3_secret192; }
      const fate = (made >>> 5) % 4;
      if (fate === 3) continue;
      h.update(xs[i]);
      if (fate < 2) {
        const got = h.digest();
        if (got !== expected) fail(`hasher kind ${kind} input ${i} seed ${k}`, got, expected);
        stats.digested++;
      }
    }
    stats.hashers += count;
  };

  // A first round brings the heap, the add-on's allocator and V8's code to
  // their working size; the bound is measured from there.
  callBatch(CALL_BATCH);
  hasherBatch(HASHER_BATCH);
  await settle();
  const before = process.memoryUsage();
  let peak = before.rss;

  while (stats.calls < totalCalls || stats.hashers < totalHashers) {
    if (stats.calls < totalCalls) callBatch(Math.min(CALL_BATCH, totalCalls - stats.calls));
    if (stats.hashers < totalHashers) hasherBatch(Math.min(HASHER_BATCH, totalHashers - stats.hashers));
    peak = Math.max(peak, rss());
    stats.batches++;
    await settle();
  }
  await settle();
  const after = process.memoryUsage();

  Object.assign(stats, {
    rssBefore: before.rss,
    rssAfter: after.rss,
    rssPeak: Math.max(peak, after.rss),
    heapUsedBefore: before.heapUsed,
    heapUsedAfter: after.heapUsed,
    externalBefore: before.external,
    externalAfter: after.external,
    ms: Date.now() - started,
  });
  stats.rssGrowthMiB = (stats.rssAfter - stats.rssBefore) / MIB;
  fs.writeSync(1, `${JSON.stringify(stats)}\n`);
}

main().catch((err) => {
  fs.writeSync(2, `${err && err.stack ? err.stack : err}\n`);
  process.exit(1);
});
