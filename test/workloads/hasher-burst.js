'use strict';

// A burst of hashers made and dropped, started by test/hasher-memory.test.js
// in a child: `node --expose-gc hasher-burst.js KIND COUNT ROUND`. Prints one
// JSON line: RSS settled before the burst, right after it, and after a
// further half second of idle.
//
// RSS is read settled: after a few full collections and a turn of the event
// loop, so that the dropped hashers' finalizers have run. Before that, a
// burst of the same size of Xxh32 hashers (56-byte states) brings what is
// not the add-on's own to its working size: V8's heap, and Node's record of
// each wrap in Node's own allocator, which keeps what it frees. What the
// measured burst leaves beyond that is the add-on's: its 640-byte states in
// mimalloc's pages.

const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const m = require(ROOT);
const x = require(path.join(ROOT, 'extra.js'));

const secret = Uint8Array.from({ length: 192 }, (_, i) => (i * 29 + 3) & 0xff);
const KINDS = {
  'Xxh3.withSecret': () => m.xxh3.Xxh3.withSecret(secret),
  'Xxh128.withSecret': () => x.Xxh128.withSecret(secret),
};

const [kind, countText, roundText] = process.argv.slice(2);
if (!(kind in KINDS)) throw new Error(`unknown kind ${kind}`);
if (typeof gc !== 'function') throw new Error('run with --expose-gc');
const count = Number.parseInt(countText, 10);
const round = Number.parseInt(roundText, 10);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function settledRss() {
  for (let i = 0; i < 4; i++) {
    gc();
    await sleep(50);
  }
  await new Promise((resolve) => setImmediate(resolve));
  gc();
  return process.memoryUsage().rss;
}

// Rounds of synchronous construction, each followed by a turn of the event
// loop, as a program that makes hashers in batches does.
async function burst(make) {
  for (let made = 0; made < count; made += round) {
    for (let i = 0; i < round; i++) make().update('abc');
    await sleep(0);
  }
}

(async () => {
  await burst(() => new m.Xxh32(0));
  for (let i = 0; i < 1000; i++) KINDS[kind]().update('abc');
  const before = await settledRss();
  const started = Date.now();
  await burst(KINDS[kind]);
  const ms = Date.now() - started;
  const after = await settledRss();
  await sleep(500);
  const idle = await settledRss();
  fs.writeSync(1, `${JSON.stringify({ kind, count, round, before, after, idle, ms })}\n`);
})().catch((err) => {
  fs.writeSync(2, `${err && err.stack ? err.stack : err}\n`);
  process.exit(1);
});
