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
const { expectOutcome, showOutcome } = require('./helpers/rows');

const MiB = 2 ** 20;
// What an environment keeps at most between calls (README, "Memory").
const KEPT = 64 * MiB;
// What else RSS may move by between two readings: V8's own heap, the
// allocators' bookkeeping.
const SLACK = 8 * MiB;
const mib = (bytes) => `${(bytes / MiB).toFixed(1)} MiB`;

// A child's outcome for a hash of a string against the same hash of its
// UTF-8 bytes, which must be of the hash's type (a hash of the wrong kind
// can equal another of that kind).
function expectHash(label, got, want, type) {
  assert.ok(got?.returned?.type === type, `${label}: expected a ${type}, got ${showOutcome(got)}`);
  expectOutcome(`${label}, against the hash of its UTF-8 bytes`, got, want);
}
const OUTCOME = require.resolve('./helpers/outcome');
// Child prelude: the module, flat strings (a flat string needs no
// allocation of V8's when it is read, so that only the module's show), and
// outcome() to report what a call gave, of whatever kind.
const PRELUDE = `
  const m = require(${JSON.stringify(ROOT)});
  const { outcome } = require(${JSON.stringify(OUTCOME)});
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
      const hashes = {};
      const asBytes = {};
      for (const [name, s] of Object.entries(strings)) {
        const before = rss();
        hashes[name] = [outcome(() => m.xxh64(s)), outcome(() => m.xxh64(s)), outcome(() => m.xxh3.xxh128(s))];
        settle();
        grew[name] = rss() - before;
      }
      const total = rss() - start;
      // Hashed after the readings: a Buffer of the string's bytes weighs as much as its copy.
      for (const [name, s] of Object.entries(strings)) {
        const bytes = Buffer.from(s);
        asBytes[name] = [outcome(() => m.xxh64(bytes)), outcome(() => m.xxh64(bytes)), outcome(() => m.xxh3.xxh128(bytes))];
      }
      console.log(JSON.stringify({ grew, hashes, asBytes, total }));
    ` });
      assertCleanExit(r);
      const { grew, hashes, asBytes, total } = lastJson(r);
      for (const [name, bytes] of Object.entries(grew)) t.diagnostic(`${name}: RSS ${mib(bytes)}`);
      t.diagnostic(`kept after all of them: ${mib(total)}`);
      for (const [name, outcomes] of Object.entries(hashes)) {
        ['xxh64', 'xxh64 again', 'xxh3.xxh128'].forEach((fn, i) => expectHash(`${fn} of ${name}`, outcomes[i], asBytes[name][i], 'bigint'));
      }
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
      const outcomePath = ${JSON.stringify(OUTCOME)};
      const code = \`
        const m = require(\${JSON.stringify(root)});
        const { outcome } = require(\${JSON.stringify(outcomePath)});
        const s = 'w'.repeat(64 * 1024 * 1024);
        require('node:worker_threads').parentPort.postMessage([outcome(() => m.xxh64(s)), outcome(() => m.xxh64(Buffer.from(s)))]);
      \`;
      (async () => {
        settle();
        const start = rss();
        const hashes = [];
        for (let i = 0; i < 4; i++) {
          const w = new Worker(code, { eval: true });
          hashes.push(await new Promise((resolve) => w.once('message', resolve)));
          await new Promise((resolve) => w.once('exit', resolve));
          settle();
        }
        console.log(JSON.stringify({ hashes, grew: rss() - start }));
      })();
    ` });
      assertCleanExit(r);
      const { hashes, grew } = lastJson(r);
      t.diagnostic(`RSS after four workers: ${mib(grew)} more than before them`);
      assert.equal(hashes.length, 4, 'one message from each worker');
      hashes.forEach(([got, want], i) => expectHash(`worker ${i}, xxh64 of a 64 MiB string`, got, want, 'bigint'));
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
    // Each as [what it gives, what it must give].
    const after = {
      'the refused Xxh64 stream, digest': [outcome(() => h.digest()), outcome(() => m.xxh64(Buffer.from('ab'), 5n))],
      "xxh32('abc')": [outcome(() => m.xxh32('abc')), outcome(() => m.xxh32(Buffer.from('abc')))],
      'xxh64 of 1 MiB': [outcome(() => m.xxh64(oneMiB)), outcome(() => m.xxh64(Buffer.from(oneMiB)))],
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
      const refused = { pastKept: copyError(200 * MiB), withinKept: copyError(60 * MiB), update: copyError(200 * MiB) };
      assert.deepEqual(Object.keys(results), Object.keys(refused));
      for (const [name, want] of Object.entries(refused)) expectOutcome(`${name} under the limit`, results[name], want);
      const TYPES = { 'the refused Xxh64 stream, digest': 'bigint', "xxh32('abc')": 'number', 'xxh64 of 1 MiB': 'bigint' };
      assert.deepEqual(Object.keys(after), Object.keys(TYPES));
      for (const [name, [got, want]] of Object.entries(after)) expectHash(`after the failures, ${name}`, got, want, TYPES[name]);
      t.diagnostic(`size ${sizeBefore} KiB before the failures, ${sizeAfter} KiB after 9 of them`);
      assert.ok(sizeAfter - sizeBefore < 16 * 1024, `the process grew ${sizeAfter - sizeBefore} KiB`);
      assert.equal(r.stderr, '', 'nothing on stderr');
    });
});
