'use strict';

// The WebAssembly backend under another runtime (Node 18 and 26, Bun, Deno:
// tools/dev/test-wasm.js runs it): every value of test/fixtures/vectors.json,
// one-shot and streamed in pieces, a few of the errors the native module
// throws, and a worker thread that loads the module and hashes. Prints one
// JSON line { runtime, checked, mismatches, worker } and exits 1 on any
// mismatch.
//
//   XXHASH_NAPI_BACKEND=wasm <runtime> test/workloads/wasm-runtime.js

const path = require('node:path');
const { Worker } = require('node:worker_threads');

const ROOT = path.resolve(__dirname, '..', '..');
const v = require('../helpers/vectors');

const m = require(ROOT);
const { Xxh128 } = require(path.join(ROOT, 'extra.js'));

const mismatches = [];
let checked = 0;
const same = (what, got, want) => {
  checked++;
  if (got !== want && mismatches.length < 20) mismatches.push({ what, got: String(got), want: String(want) });
};

const secrets = v.secretSizes.map((size) => v.secretBytes(size));
// Every fixture case, against its expected values.
const cases = [
  ...v.fixture.lengths.map((e) => ({ name: `length ${e.len}`, input: v.inputBytes(e.len), want: v.lengthCase(e.len) })),
  ...v.fixture.strings.map((e) => {
    const { bytes, ...want } = v.stringCase(e.name);
    return { name: `string ${e.name}`, input: Buffer.from(bytes).toString('utf8'), bytes, want };
  }),
];
for (const c of cases) {
  // A string case's text is its bytes decoded, when they decode to themselves.
  const inputs = c.bytes && Buffer.compare(Buffer.from(c.input), Buffer.from(c.bytes)) !== 0 ? [c.bytes] : [c.input];
  for (const input of inputs) {
    const got = v.hashAll(m, input, secrets);
    for (const key of Object.keys(c.want)) c.want[key].forEach((want, i) => same(`${c.name} ${key}[${i}]`, got[key][i], want));
  }
  // Streamed in pieces of 1 to 300 bytes.
  const bytes = c.bytes || c.input;
  if (typeof bytes === 'string') continue;
  const hashers = [
    ['Xxh32', new m.Xxh32(v.seeds32[1]), c.want.xxh32[1]],
    ['Xxh64', new m.Xxh64(v.seeds64[1]), c.want.xxh64[1]],
    ['Xxh3', m.xxh3.Xxh3.withSeed(v.seeds64[1]), c.want.xxh3_64[1]],
    ['Xxh128', Xxh128.withSeed(v.seeds64[1]), c.want.xxh3_128[1]],
  ];
  for (let at = 0, piece = 1; at < bytes.length; at += piece, piece = (piece * 7) % 300 + 1) {
    for (const [, h] of hashers) h.update(bytes.subarray(at, at + piece));
  }
  for (const [name, h, want] of hashers) same(`${c.name} ${name} streamed`, h.digest(), want);
}

// Errors, as the native module throws them.
const threw = (fn) => {
  try {
    fn();
    return 'returned';
  } catch (e) {
    return `${e.constructor.name} ${e.code} ${e.message}`;
  }
};
same('input error', threw(() => m.xxh32(5)), 'Error InvalidArg Value is non of these types `Uint8Array`, `String`, ');
same('seed error', threw(() => m.xxh3.xxh128('a', 5)), 'Error BigintExpected ');
same('secret error', threw(() => m.xxh3.Xxh3.withSecret(new Uint8Array(191))), 'Error InvalidArg Secret must be exactly 192 bytes, got 191');
same('new Xxh3', threw(() => new m.xxh3.Xxh3()), 'Error undefined Class contains no `constructor`, can not new it!');

function inWorker() {
  return new Promise((resolve) => {
    const w = new Worker(path.join(__dirname, 'wasm-runtime-worker.mjs'));
    w.once('message', resolve);
    w.once('error', (e) => resolve(`worker error: ${e && e.message}`));
  });
}

inWorker().then((worker) => {
  same('worker', worker, String(m.xxh3.xxh128('from a worker', 7n)));
  const runtime = typeof Bun !== 'undefined' ? `Bun ${Bun.version}`
    : typeof Deno !== 'undefined' ? `Deno ${Deno.version.deno}` : `Node ${process.version}`;
  console.log(JSON.stringify({ runtime, checked, mismatches, worker }));
  process.exit(mismatches.length === 0 ? 0 : 1);
});
