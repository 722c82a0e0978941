'use strict';

// The add-on's lifetime in the process. Node unloads an add-on with the
// last environment that used it, but the binary keeps state past that
// (mimalloc's per-thread cleanup, registered with the C library or the OS),
// so it stays loaded: -z nodelete on ELF, a pin on Windows. Workers here are
// the only environments that load it: each one ends before the next begins,
// so that every one of them is the last, then several run at once.

const { it } = require('node:test');
const assert = require('node:assert/strict');

const { backend } = require('./helpers/backend');
const { assertCleanExit, lastJson, runNode, ROOT } = require('./helpers/child');

const CHILD = `
  const { Worker } = require('node:worker_threads');
  const root = ${JSON.stringify(ROOT)};
  const code = \`
    const m = require(\${JSON.stringify(root)});
    const { Xxh128 } = require(\${JSON.stringify(root)} + '/extra.js');
    const h = new m.Xxh64(7n);
    for (let i = 0; i < 1000; i++) h.update('x'.repeat(i));
    require('node:worker_threads').parentPort.postMessage([m.xxh3.xxh64('abc'), h.digest(), Xxh128.withSeed(1n).update('abc').digest()]);
  \`;
  // The add-on's binaries this process has loaded, as the OS lists them.
  const loaded = () => process.report.getReport().sharedObjects.filter((f) => /xxhash(_extra)?\\.node$/i.test(f)).length;
  const run = () => new Promise((resolve, reject) => {
    const w = new Worker(code, { eval: true });
    let result;
    w.on('message', (message) => { result = message; });
    w.on('error', reject);
    w.on('exit', (status) => (status === 0 ? resolve(result) : reject(new Error('worker exit ' + status))));
  });
  (async () => {
    const out = { before: loaded(), one: [], loadedAfter: [], many: [] };
    for (let i = 0; i < 4; i++) {
      out.one.push(await run());
      out.loadedAfter.push(loaded());
    }
    out.many = await Promise.all(Array.from({ length: 6 }, run));
    out.loadedAtEnd = loaded();
    console.log(JSON.stringify(out, (k, v) => (typeof v === 'bigint' ? v.toString(16) : v)));
  })().catch((error) => { console.error(error); process.exitCode = 1; });
`;

it('stays loaded while workers that alone use it come and go, and each worker hashes right', () => {
  const r = runNode({ code: CHILD, timeout: 240_000 });
  assertCleanExit(r);
  const out = lastJson(r);
  assert.equal(out.before, 0, 'the main thread never loaded it');
  const first = out.one[0];
  assert.equal(first[0], '78af5f94892f3950', "XXH3-64 of 'abc' (xxhsum -H3)");
  for (const result of [...out.one, ...out.many]) assert.deepEqual(result, first);
  // Both binaries, after every worker has gone; the WebAssembly backend
  // loads none, and has only its workers' results to check.
  const binaries = backend === 'native' ? 2 : 0;
  assert.deepEqual(out.loadedAfter, [binaries, binaries, binaries, binaries]);
  assert.equal(out.loadedAtEnd, binaries);
});
