'use strict';

// Hashers made and dropped in one synchronous loop, started by
// test/dropped.test.js in a child: `node dropped.js KIND COUNT`.
//
// The loop never yields, so Node-API's deferred finalizers cannot run in
// it: whatever is freed in it was freed as the collector took the objects.
// RSS is read every 8192 hashers (the peak) and right after the loop, then
// again after a second of idling, when the allocators may have given back
// what the burst used. Every 4096th hasher is digested and checked against
// the one-shot function, so that a state freed too early or reused shows up
// as a wrong value (or as a crash under the sanitizer). Prints one JSON line.

const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const m = require(ROOT);
const x = require(path.join(ROOT, 'extra.js'));

const secret = Uint8Array.from({ length: 192 }, (_, i) => (i * 29 + 3) & 0xff);
// [make, digest the one-shot function gives for 'abc' with the same seed]
const KINDS = {
  Xxh32: [(i) => new m.Xxh32(i), (i) => m.xxh32('abc', i)],
  Xxh64: [(i) => new m.Xxh64(BigInt(i)), (i) => m.xxh64('abc', BigInt(i))],
  'Xxh3.withSeed': [(i) => m.xxh3.Xxh3.withSeed(BigInt(i)), (i) => m.xxh3.xxh64('abc', BigInt(i))],
  'Xxh3.withSecret': [() => m.xxh3.Xxh3.withSecret(secret), () => m.xxh3.xxh64WithSecret('abc', secret)],
  'Xxh128.withSeed': [(i) => x.Xxh128.withSeed(BigInt(i)), (i) => m.xxh3.xxh128('abc', BigInt(i))],
  'Xxh128.withSecret': [() => x.Xxh128.withSecret(secret), () => m.xxh3.xxh128WithSecret('abc', secret)],
};

const [kind, countText] = process.argv.slice(2);
if (!(kind in KINDS)) throw new Error(`unknown kind ${kind}`);
const count = Number.parseInt(countText, 10);
const [make, want] = KINDS[kind];
const rss = () => process.memoryUsage().rss;

(async () => {
  // Warm-up: the code, the heap and the allocators at their working size.
  for (let i = 0; i < 20000; i++) make(i).update('abc');
  await new Promise((resolve) => setTimeout(resolve, 200));
  const before = rss();
  let peak = before;
  let mismatches = 0;
  const started = Date.now();
  for (let i = 0; i < count; i++) {
    const h = make(i);
    h.update('abc');
    if ((i & 4095) === 0 && h.digest() !== want(i)) mismatches++;
    if ((i & 8191) === 0) peak = Math.max(peak, rss());
  }
  const end = rss();
  const ms = Date.now() - started;
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const idle = rss();
  fs.writeSync(1, `${JSON.stringify({ kind, count, before, end, peak: Math.max(peak, end), idle, mismatches, ms })}\n`);
})().catch((err) => {
  fs.writeSync(2, `${err && err.stack ? err.stack : err}\n`);
  process.exit(1);
});
