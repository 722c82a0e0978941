'use strict';

// The file descriptors xxhash-napi/extra holds: hashFiles over thousands of
// large files under a low `ulimit -n`, and with the process's other
// descriptors taking nearly all of it; loops over hashFiles left early;
// worker threads terminated while they read, and workers that hash large
// files at all. Each runs in a child (test/workloads/), since a leak can
// exhaust its descriptors and a lost read-buffer budget hangs it; the
// descriptors are counted in /proc/self/fd, which only Linux has.
// Expected hashes come from the one-shot functions over the bytes read whole.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const m = require('..');
const { assertCleanExit, lastJson } = require('./helpers/child');
const { nativeOnly } = require('./helpers/backend');

const KiB = 1024;
const MiB = 1024 * KiB;
const WORKLOADS = path.join(__dirname, 'workloads');
// Windows (Node under wine) has neither /proc/self/fd nor `ulimit`.
const NOT_LINUX = process.platform !== 'linux' && 'descriptors are counted in /proc/self/fd and limited by ulimit -n: Linux only';
// The WebAssembly backend's row runs in every run; the native one is
// skipped when the whole run is against the WebAssembly backend.
const BACKENDS = [
  ['native', NOT_LINUX || nativeOnly('the native backend\'s row')],
  ['wasm', NOT_LINUX],
];
// hashFiles' default concurrency, by backend: more where there are no
// batches, whose files are each read through one hand-off at a time.
const DEFAULT_CONCURRENCY = { native: 4, wasm: 16 };
// Descriptors hashFiles may hold beyond one per file read at once.
const SLACK = 8;

// Runs a workload with one JSON argument, against `backend`, under
// `ulimit -n nofile` when given; killed after `timeout` ms. spawnSync's
// result, with `tail` (how it ended, and the end of its standard error).
function runChild(script, options, { backend, nofile, timeout = 60_000, args = [] }) {
  const env = { ...process.env };
  if (backend === 'wasm') env.XXHASH_NAPI_BACKEND = 'wasm';
  else delete env.XXHASH_NAPI_BACKEND;
  const argv = [path.join(WORKLOADS, script), ...(options === undefined ? [] : [JSON.stringify(options)]), ...args];
  const [command, commandArgs] = nofile === undefined ? [process.execPath, argv]
    : ['/bin/sh', ['-c', `ulimit -n ${nofile} && exec "$0" "$@"`, process.execPath, ...argv]];
  const r = spawnSync(command, commandArgs, { env, timeout, killSignal: 'SIGKILL', encoding: 'utf8', maxBuffer: 64 * MiB });
  const how = `status ${r.status}, signal ${r.signal}${r.error ? `, ${r.error.message}` : ''}`;
  return { ...r, how, tail: `${how}\nstderr:\n${(r.stderr || '').trim().split('\n').slice(-20).join('\n')}` };
}

// A file of `size` bytes whose first 64 are random and the rest a hole:
// cheap on disk and quick to read, and a hash of its own.
function sparseFile(p, size) {
  const fd = fs.openSync(p, 'w');
  try {
    fs.writeSync(fd, crypto.randomBytes(64));
    fs.ftruncateSync(fd, size);
  } finally {
    fs.closeSync(fd);
  }
}

let dir;
// 3,000 files, all left to the JavaScript readers by the add-on's batches (512 KiB and
// more): 512 KiB each, every tenth 1 MiB + 1 (three chunks).
let many;
// 300 files by name: even ones 2 MiB (read in JavaScript), odd ones 4 KiB
// (read whole on the pool).
let mixed;
let big;

before(() => {
  if (NOT_LINUX) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-descriptors-'));
  many = path.join(dir, 'many');
  mixed = path.join(dir, 'mixed');
  big = path.join(dir, 'big-64m.bin');
  fs.mkdirSync(many);
  fs.mkdirSync(mixed);
  for (let i = 0; i < 3000; i++) sparseFile(path.join(many, `${String(i).padStart(4, '0')}.bin`), i % 10 === 9 ? MiB + 1 : 512 * KiB);
  for (let i = 0; i < 300; i++) {
    const p = path.join(mixed, `${String(i).padStart(3, '0')}.bin`);
    if (i % 2 === 0) sparseFile(p, 2 * MiB);
    else fs.writeFileSync(p, crypto.randomBytes(4 * KiB));
  }
  sparseFile(big, 64 * MiB);
});

after(() => dir && fs.rmSync(dir, { recursive: true, force: true }));

// How results went: hashes, and the errors by code.
function tally(results) {
  const out = {};
  for (const value of Object.values(results)) {
    const key = /^\d+$/.test(value) ? 'hash' : value;
    out[key] = (out[key] || 0) + 1;
  }
  return out;
}

describe('hashFiles over thousands of large files under a low ulimit -n', () => {
  // A batch is up to 1,024 files: were each large one's descriptor held
  // until its turn to be read (as the add-on's batches once handed them
  // back open, and as a whole batch was once opened at once through fs),
  // a run of large files would meet EMFILE for about two thirds of them.
  const LIMITS = { native: 1024, wasm: 256 };
  let want;
  before(() => {
    if (NOT_LINUX) return;
    want = {};
    for (const name of fs.readdirSync(many)) want[name] = String(m.xxh3.xxh64(fs.readFileSync(path.join(many, name))));
  });

  for (const [backend, skip] of BACKENDS) {
    for (const [name, concurrency] of [['default options', undefined], ['concurrency 1', 1]]) {
      it(`${backend}, ulimit -n ${LIMITS[backend]}, ${name}: every file hashed, at most concurrency + ${SLACK} open`, { skip }, (t) => {
        const r = runChild('hash-many-files.js', { dir: many, concurrency }, { backend, nofile: LIMITS[backend] });
        assertCleanExit(r);
        const out = lastJson(r);
        const counts = tally(out.results);
        t.diagnostic(`${JSON.stringify(counts)}; descriptors: ${out.start} at the start, ${out.max} at most`);
        assert.equal(counts.hash, 3000, `results: ${JSON.stringify(counts)}`);
        assert.deepEqual(out.results, want);
        const allowed = (concurrency || DEFAULT_CONCURRENCY[backend]) + SLACK;
        assert.ok(out.max - out.start <= allowed, `${out.max - out.start} descriptors open at once over the start, more than ${allowed}`);
      });
    }

    // The rest of the process holds all descriptors but two for 200 ms: an
    // EMFILE meanwhile is waited out, not given as a result.
    it(`${backend}, ulimit -n ${LIMITS[backend]}: 50 files while the process's other descriptors leave two free, then free them`, { skip }, (t) => {
      const r = runChild('hash-many-files.js', { dir: many, count: 50, fillFor: 200 }, { backend, nofile: LIMITS[backend] });
      assertCleanExit(r);
      const out = lastJson(r);
      const counts = tally(out.results);
      t.diagnostic(`${JSON.stringify(counts)}; ${out.fillers} descriptors held by the rest of the process`);
      assert.ok(out.fillers > LIMITS[backend] / 2, `the process held only ${out.fillers} descriptors`);
      assert.equal(counts.hash, 50, `results: ${JSON.stringify(counts)}`);
      const names = Object.keys(want).sort().slice(0, 50);
      assert.deepEqual(out.results, Object.fromEntries(names.map((n) => [n, want[n]])));
    });
  }
});

describe('a loop over hashFiles left early', () => {
  // Large files of batches already back from the pool are being read, or
  // wait for a lane: once the loop is left (the generator's return() has
  // settled), every file must be closed already, not as reads come back
  // (about 250 were once still open after each exit, for good). Ten exits
  // each, after 5 to 113 results, over 300 files, large and small.
  const WAYS = [
    ['break', 'a break in the loop body', null],
    ['return', 'the iterator\'s return(), called between next()s', null],
    ['throw', 'a throw in the loop body', 'left the loop'],
    ['source', 'a generator of paths that throws', 'the source failed'],
    ['async-source', 'an async generator of paths that throws', 'the source failed'],
  ];
  for (const [backend, skip] of BACKENDS) {
    for (const [way, what, ending] of WAYS) {
      it(`${backend}, ${what}: nothing is left open`, { skip }, (t) => {
        const r = runChild('leave-hash-files.js', { dir: mixed, way, repeats: 10 }, { backend });
        assertCleanExit(r);
        const { left, errors } = lastJson(r);
        t.diagnostic(`descriptors left open after each exit: ${left.join(' ')}`);
        assert.deepEqual(errors, new Array(10).fill(ending), 'each loop ended as it was left');
        assert.deepEqual(left, new Array(10).fill(0), 'descriptors left open after each exit');
      });
    }
  }
});

describe('worker threads and the files they read', () => {
  // A descriptor the add-on opened is not one Node's fs opened, and a worker
  // is not told of it: terminated mid-read, a worker once left its file open
  // and, worse, the bytes of its read buffers taken from the budget that the
  // add-on keeps for the whole process; after ten or so such workers every
  // later read of a large file waited for them forever. The WebAssembly
  // backend opens through fs (closed with the worker) and keeps a budget per
  // thread, so these are the native add-on's.
  it('20 workers terminated mid-read: no descriptor left, the main thread then hashes, the process exits', { skip: NOT_LINUX || nativeOnly('a budget shared by threads') }, (t) => {
    const r = runChild('terminate-hashing-workers.js', undefined, { backend: 'native', args: [big, '20'] });
    const out = lastJson(r);
    assert.ok(out, `no report: ${r.tail}`);
    t.diagnostic(`descriptors ${out.before} before the workers, ${out.after} after; ${out.neverRead} workers never read; ` +
      `the main thread's hash: ${out.hashed} (${out.ms} ms)`);
    assert.equal(out.neverRead, 0, 'workers that never started reading');
    assert.equal(out.hashed, 'right', 'the main thread\'s hash after the workers');
    assert.ok(out.after - out.before <= 4, `${out.after - out.before} descriptors more after the workers`);
    assertCleanExit(r);
  });

  // Closing what the add-on opened, fs in a worker warned once per file
  // that it closed a descriptor it had not opened.
  it('a worker hashing large files: no warning on standard error', { skip: NOT_LINUX || nativeOnly('descriptors opened by the add-on') }, () => {
    const files = [...Array.from({ length: 10 }, (_, i) => path.join(mixed, `00${i}.bin`)), path.join(many, '0009.bin'), big];
    const r = runChild('hash-files-in-worker.js', undefined, { backend: 'native', args: files, timeout: 30_000 });
    assertCleanExit(r);
    assert.doesNotMatch(r.stderr, /Warning/);
    assert.deepEqual(lastJson(r), { checked: 2 * files.length, wrong: [] });
  });
});
