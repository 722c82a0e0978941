'use strict';

// Long strings and memory: what an environment keeps between calls for its
// string copies, that a worker gives it back when it ends, and that a copy
// the process cannot allocate is an Error the caller can catch. Each runs in
// a child process of its own, with an RSS or address-space figure that this
// process's own allocations would blur.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');

const { assertCleanExit, lastJson, runNode, ROOT } = require('./helpers/child');
const { moduleError } = require('./helpers/outcome');
const { nativeOnly } = require('./helpers/backend');

const MiB = 2 ** 20;
// What an environment keeps at most between calls (README, "Memory").
const KEPT = 64 * MiB;
// What else RSS may move by between two readings: V8's own heap, the
// allocators' bookkeeping.
const SLACK = 8 * MiB;
const mib = (bytes) => `${(bytes / MiB).toFixed(1)} MiB`;
// Child prelude: the module and flat strings (a flat string needs no
// allocation of V8's when it is read, so that only the module's show).
const PRELUDE = `
  const m = require(${JSON.stringify(ROOT)});
  const MiB = 2 ** 20;
  const flat = (s) => { Buffer.byteLength(s); return s; };
  const settle = () => { for (let i = 0; i < 3; i++) global.gc(); };
  const rss = () => process.memoryUsage().rss;
`;

const underAsan = process.env.XXH_SANITIZED === '1';
// The WebAssembly backend encodes a string into wasm memory in pieces of a
// fixed size and never copies it whole, so no string is too long for it.
const wholeCopies = nativeOnly('copying a long string whole, which can fail for lack of memory');

describe('memory kept for string copies', () => {
  // RSS after hashing and collecting garbage, each string still alive, less
  // RSS before: what the module keeps. Strings up to 64 MiB of UTF-8 share
  // the one kept buffer; a longer one gets a buffer of its own, freed at
  // once, whether its encode was tried in the kept buffer first (mostly
  // one byte a unit, by its first KiB) or not.
  it('an environment keeps at most 64 MiB, whatever the strings',
    { skip: underAsan && 'RSS is meaningless under AddressSanitizer' }, (t) => {
      const r = runNode({ args: ['--expose-gc'], timeout: 240_000, code: `${PRELUDE}
      const strings = {
        'ASCII, 64 MiB': flat('x'.repeat(64 * MiB)),
        'three-byte, 63 MiB': flat('\\u20ac'.repeat(21 * MiB)),
        'ASCII, 96 MiB': flat('y'.repeat(96 * MiB)),
        'two-byte after an ASCII start, 80 MiB': flat('a'.repeat(16384) + '\\u00e9'.repeat(40 * MiB - 8192)),
        'astral, 72 MiB': flat('\\u{1F600}'.repeat(18 * MiB)),
      };
      settle();
      const start = rss();
      const grew = {};
      const same = {};
      const hashes = {};
      for (const [name, s] of Object.entries(strings)) {
        const before = rss();
        hashes[name] = [m.xxh64(s), m.xxh64(s), m.xxh3.xxh128(s)];
        settle();
        grew[name] = rss() - before;
      }
      const total = rss() - start;
      // Checked after the readings: a Buffer of the string's bytes weighs as much as its copy.
      for (const [name, s] of Object.entries(strings)) {
        const bytes = Buffer.from(s);
        same[name] = hashes[name].join() === [m.xxh64(bytes), m.xxh64(bytes), m.xxh3.xxh128(bytes)].join();
      }
      console.log(JSON.stringify({ grew, same, total }));
    ` });
      assertCleanExit(r);
      const { grew, same, total } = lastJson(r);
      for (const [name, bytes] of Object.entries(grew)) t.diagnostic(`${name}: RSS ${mib(bytes)}`);
      t.diagnostic(`kept after all of them: ${mib(total)}`);
      for (const [name, ok] of Object.entries(same)) assert.ok(ok, `${name}: hashed as its UTF-8 bytes`);
      assert.ok(total <= KEPT + SLACK, `RSS grew ${mib(total)} in all`);
      for (const name of ['ASCII, 96 MiB', 'two-byte after an ASCII start, 80 MiB', 'astral, 72 MiB']) {
        assert.ok(grew[name] <= SLACK, `${name}: its copy was kept (RSS grew ${mib(grew[name])})`);
      }
    });

  // Each worker fills a kept buffer of its own; were one not freed with its
  // environment, four would leave four times 64 MiB behind.
  it('a worker\'s kept buffer is freed when the worker ends',
    { skip: underAsan && 'RSS is meaningless under AddressSanitizer' }, (t) => {
      const r = runNode({ args: ['--expose-gc'], timeout: 240_000, code: `${PRELUDE}
      const { Worker } = require('node:worker_threads');
      const root = ${JSON.stringify(ROOT)};
      const code = \`
        const m = require(\${JSON.stringify(root)});
        const s = 'w'.repeat(64 * 1024 * 1024);
        require('node:worker_threads').parentPort.postMessage(m.xxh64(s) === m.xxh64(Buffer.from(s)));
      \`;
      (async () => {
        settle();
        const start = rss();
        const same = [];
        for (let i = 0; i < 4; i++) {
          const w = new Worker(code, { eval: true });
          same.push(await new Promise((resolve) => w.once('message', resolve)));
          await new Promise((resolve) => w.once('exit', resolve));
          settle();
        }
        console.log(JSON.stringify({ same, grew: rss() - start }));
      })();
    ` });
      assertCleanExit(r);
      const { same, grew } = lastJson(r);
      t.diagnostic(`RSS after four workers: ${mib(grew)} more than before them`);
      assert.deepEqual(same, [true, true, true, true]);
      assert.ok(grew < KEPT, `RSS grew ${mib(grew)} over four workers`);
    });
});

// Under an address-space limit (ulimit -v) a string copy that cannot be had
// is an Error with code GenericFailure, after which everything works as
// before: nothing pending, the hasher unchanged, nothing leaked (the
// process's size stays put over repeated failures). Two copies remain that
// size with the input: a string past the kept room gets a buffer of its
// own, and the kept buffer itself grows for a string within it. The child
// leaves itself 40 MiB of address space: room for small things (V8 grows its
// heap by more than 24 MiB there when collections lag, as under Node 18 on
// two busy cores), not for either copy (60 and 200 MiB). Its limit is its size just before hashing (measured by a
// first run of the same script without one) and 128 MiB to spare.
describe('a string copy that cannot be allocated', () => {
  const SCRIPT = `${PRELUDE}
    const fs = require('node:fs');
    const size = () => Number(/VmSize:\\s+(\\d+)/.exec(fs.readFileSync('/proc/self/status', 'utf8'))[1]);
    const { outcome } = require(${JSON.stringify(require.resolve('./helpers/outcome'))});
    const pastKept = flat('a'.repeat(200 * MiB));
    const withinKept = flat('\\u20ac'.repeat(20 * MiB));
    const h = new m.Xxh64(5n).update('ab');
    m.xxh32('x'.repeat(5000));
    // Under the limit, an untouched ArrayBuffer takes up all of the address
    // space but 40 MiB, however much this run's own start-up took.
    const limit = /^Max address space\\s+(\\d+)/m.exec(fs.readFileSync('/proc/self/limits', 'utf8'));
    const ballast = limit ? new ArrayBuffer(Number(limit[1]) - size() * 1024 - 40 * MiB) : null;
    const sizeBefore = size();
    const results = {
      pastKept: outcome(() => m.xxh64(pastKept)),
      withinKept: outcome(() => m.xxh3.xxh128(withinKept)),
      update: outcome(() => h.update(pastKept)),
    };
    for (let i = 0; i < 6; i++) outcome(() => m.xxh3.xxh64(i % 2 ? pastKept : withinKept));
    const sizeAfter = size();
    const oneMiB = 'z'.repeat(MiB);
    const after = {
      digest: h.digest() === m.xxh64('ab', 5n),
      short: m.xxh32('abc') === m.xxh32(Buffer.from('abc')),
      long: m.xxh64(oneMiB) === m.xxh64(Buffer.from(oneMiB)),
    };
    console.log(JSON.stringify({ sizeBefore, sizeAfter, results, after, ballast: ballast !== null }));
  `;

  it('throws a catchable GenericFailure that names the size, and leaves everything working',
    { skip: (underAsan && 'AddressSanitizer cannot run under an address-space limit') ||
      (process.platform === 'win32' && 'the address-space limit is ulimit -v, which Windows has not') || wholeCopies }, (t) => {
      const probe = runNode({ code: SCRIPT, timeout: 240_000 });
      assertCleanExit(probe);
      const free = lastJson(probe);
      for (const [name, o] of Object.entries(free.results)) assert.ok('returned' in o, `${name} without a limit: ${JSON.stringify(o)}`);
      const limit = free.sizeBefore + 128 * 1024;
      t.diagnostic(`probe: ${free.sizeBefore} KiB before hashing; limit ${limit} KiB`);

      const r = runNode({ code: SCRIPT, timeout: 240_000, virtualMemoryKiB: limit });
      assertCleanExit(r);
      const { sizeBefore, sizeAfter, results, after, ballast } = lastJson(r);
      assert.ok(ballast, 'the child saw its limit');
      const copyError = (bytes) => ({ threw: moduleError('GenericFailure', `A string of ${bytes} bytes could not be copied`) });
      assert.deepEqual(results, {
        pastKept: copyError(200 * MiB),
        withinKept: copyError(60 * MiB),
        update: copyError(200 * MiB),
      });
      assert.deepEqual(after, { digest: true, short: true, long: true });
      t.diagnostic(`size ${sizeBefore} KiB before the failures, ${sizeAfter} KiB after 9 of them`);
      assert.ok(sizeAfter - sizeBefore < 16 * 1024, `the process grew ${sizeAfter - sizeBefore} KiB`);
      assert.equal(r.stderr, '', 'nothing on stderr');
    });
});
