'use strict';

// Files as xxhash-napi/extra reads them: hashFiles over many files, in order;
// the read-buffer budget under a thousand calls at once; allocation
// failures; files that change while read; /proc and /sys; FIFOs that never
// hold a pool thread; aborts that close what was opened; options read from
// own properties only; bytes of other realms; bounded error messages; and
// the JavaScript path that stands in where the add-on has no file batches.
// Expected hashes come from the one-shot functions over the bytes read
// whole (pinned to xxhsum in extra.test.js).

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Readable } = require('node:stream');
const vm = require('node:vm');

const m = require('..');
const { hashFile, hashFiles, hashFileSync, hashStream, toHex } = require('../extra');
const budget = require('../lib/budget.js');
const { ROOT, assertCleanExit, runNode } = require('./helpers/child');
const { nativeOnly } = require('./helpers/backend');
const { attempt, attemptAsync, expectKind, expectRow, expectThrown, rowsNamed, show } = require('./helpers/rows');

const MiB = 1024 * 1024;
// Under AddressSanitizer (XXH_SANITIZED=1) memory figures are the sanitizer's.
const SANITIZED = process.env.XXH_SANITIZED === '1';
const ONE_SHOT = {
  xxh32: (b) => m.xxh32(b),
  xxh64: (b) => m.xxh64(b),
  xxh3: (b) => m.xxh3.xxh64(b),
  xxh128: (b) => m.xxh3.xxh128(b),
};
// Open descriptors, as Linux lists them; elsewhere (Windows, under wine)
// there is no such list, and what is closed goes unchecked. The children
// below take the function's own source.
const openDescriptors = () => (process.platform === 'linux' ? require('node:fs').readdirSync('/proc/self/fd').length : 0);
// An aborted call settles at once; what it opened is closed as the reads in
// flight return: the count must come back to `before`, soon.
// Its buffers go back to the budget as those reads return.
async function descriptorsBackTo(before) {
  const settled = () => openDescriptors() === before && budget.inUse() === 0;
  for (const started = Date.now(); !settled() && Date.now() - started < 10_000;) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  expectRow('descriptors open, once every file is closed', openDescriptors(), before);
}

// One hashFiles result as compared: its path, hash and error code.
const resultOf = (r) => ({ path: r.path, hash: r.hash, code: r.error?.code });

let dir;
const file = (name) => path.join(dir, name);
// name -> size: small files read whole on the pool, files past the native
// limit (1 MiB) and past several chunks, read in JavaScript.
const SIZES = { 'a.bin': 0, 'b.bin': 1, 'c.bin': 4095, 'd.bin': 65536, 'e.bin': MiB - 1, 'f.bin': MiB, 'g.bin': 3 * MiB + 5 };

before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-files-'));
  for (const [name, size] of Object.entries(SIZES)) fs.writeFileSync(file(name), crypto.randomBytes(size));
});

// Windows removes a file once its last handle is closed, and an aborted
// call's last files close as their reads come back: the retries wait on
// the event loop (a synchronous retry would hold off those very closes).
after(() => fs.promises.rm(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 }));

async function collect(iterable) {
  const out = [];
  for await (const result of iterable) out.push(result);
  return out;
}

describe('hashFiles', () => {
  it('gives each path its result, in the order given, for every algorithm and concurrency', async () => {
    const names = [...Object.keys(SIZES), 'missing.bin', ...Object.keys(SIZES).reverse()];
    const paths = names.map(file);
    for (const [algorithm, hash] of Object.entries(ONE_SHOT)) {
      for (const concurrency of [undefined, 1, 3, 64]) {
        const results = await collect(hashFiles(paths, algorithm, concurrency && { concurrency }));
        const want = paths.map((p, i) => (names[i] === 'missing.bin' ? { path: p, hash: undefined, code: 'ENOENT' }
          : { path: p, hash: hash(fs.readFileSync(p)), code: undefined }));
        expectRow(`hashFiles, ${algorithm}, concurrency ${concurrency}`, results.map(resultOf), want,
          rowsNamed(names.map((n, i) => `result ${i} (${n})`)));
      }
    }
    expectRow('read buffers still in use', budget.inUse(), 0);
  });

  it('takes Buffer paths, an async iterable of paths, a directory and bad paths among them', async () => {
    async function* names() {
      yield Buffer.from(file('c.bin'));
      yield dir;
      yield '';
      yield 'x\0y';
      yield 42;
      yield file('g.bin');
    }
    const results = await collect(hashFiles(names(), 'xxh3'));
    const got = results.map(({ hash, error }) => ({ hash, code: error?.code }));
    expectRow('hashFiles, xxh3', got, [
      { hash: m.xxh3.xxh64(fs.readFileSync(file('c.bin'))), code: undefined },
      { hash: undefined, code: 'EISDIR' },
      { hash: undefined, code: 'ENOENT' },
      { hash: undefined, code: 'ERR_INVALID_ARG_VALUE' },
      { hash: undefined, code: 'ERR_INVALID_ARG_TYPE' },
      { hash: m.xxh3.xxh64(fs.readFileSync(file('g.bin'))), code: undefined },
    ], rowsNamed(['c.bin as a Buffer', 'the directory', "''", "'x\\0y'", '42', 'g.bin']));
  });

  it('a seed or a secret, as the one-shot functions take them', async () => {
    const secret = crypto.randomBytes(192);
    const paths = Object.keys(SIZES).map(file);
    const bytes = paths.map((p) => fs.readFileSync(p));
    const cases = [
      ['xxh32', { seed: 0x9e3779b1 }, (b) => m.xxh32(b, 0x9e3779b1)],
      ['xxh64', { seed: 2n ** 64n - 5n }, (b) => m.xxh64(b, 2n ** 64n - 5n)],
      ['xxh3', { seed: 12345n }, (b) => m.xxh3.xxh64(b, 12345n)],
      ['xxh3', { secret }, (b) => m.xxh3.xxh64WithSecret(b, secret)],
      ['xxh128', { secret }, (b) => m.xxh3.xxh128WithSecret(b, secret)],
    ];
    const names = Object.keys(SIZES);
    for (const [algorithm, options, hash] of cases) {
      const label = `${algorithm} ${Object.keys(options)}`;
      const results = await collect(hashFiles(paths, algorithm, options));
      expectRow(`hashFiles, ${label}`, results.map((r) => r.hash), bytes.map(hash), rowsNamed(names));
      for (const [i, p] of paths.entries()) {
        expectRow(`hashFile, ${label}, ${names[i]}`, await attemptAsync(() => hashFile(p, algorithm, options)), results[i].hash);
      }
    }
  });

  it('refuses bad arguments when called', () => {
    for (const [paths, options, pattern] of [
      [42, undefined, /paths must be an iterable/],
      ['abc', undefined, /paths must be an iterable/],
      [[], { concurrency: 0 }, /concurrency must be an integer from 1 to 1024/],
      [[], { concurrency: 1.5 }, /concurrency must be an integer/],
      [[], { concurrency: '4' }, /concurrency must be an integer/],
      [[], { signal: {} }, /signal must be an AbortSignal/],
      [[], { jobs: 4 }, /has no option named 'jobs'/],
    ]) {
      expectThrown(`hashFiles(${JSON.stringify(paths)}, 'xxh3', ${JSON.stringify(options)})`, attempt(() => hashFiles(paths, 'xxh3', options)), pattern);
    }
  });
  // As `for await` treats them, in a child (a source that never ends, or
  // a rejection nobody handles, would end it): a step that is not an
  // object is a TypeError; a promise a sync iterable yields is awaited, and
  // its rejection comes after the results before it, the iterator closed.
  it('a source that gives a non-object step, or yields a rejected promise', () => {
    const code = `
const x = require(${JSON.stringify(path.join(ROOT, 'extra.js'))});
const outcome = async (paths) => {
  const seen = [];
  try {
    for await (const r of x.hashFiles(paths, 'xxh32')) if (seen.push(r.error ? r.error.code : r.hash) > 100) return { seen: seen.length, endless: true };
    return { seen };
  } catch (e) {
    return { seen, error: e.constructor.name + ': ' + e.message };
  }
};
let closed = false;
const yielding = (values) => ({
  [Symbol.iterator]() {
    let i = 0;
    return { next: () => (i < values.length ? { value: values[i++], done: false } : { done: true }), return: () => { closed = true; return { done: true }; } };
  },
});
process.on('unhandledRejection', (e) => { console.log(JSON.stringify({ unhandled: String(e) })); process.exit(3); });
(async () => {
  const out = {};
  out.number = await outcome({ [Symbol.asyncIterator]: () => ({ next: async () => 42 }) });
  out.syncNumber = await outcome({ [Symbol.iterator]: () => ({ next: () => 42 }) });
  const small = ${JSON.stringify(file('c.bin'))};
  out.rejected = await outcome(yielding([small, Promise.resolve(small), Promise.reject(new Error('no path')), small]));
  out.closed = closed;
  console.log(JSON.stringify(out));
})();
`;
    const r = runNode({ code });
    assertCleanExit(r);
    const out = JSON.parse(r.stdout);
    const h = m.xxh32(fs.readFileSync(file('c.bin')));
    expectRow('an async iterator whose step is 42', out.number, { seen: [], error: 'TypeError: Iterator result 42 is not an object' });
    expectRow('a sync iterator whose step is 42', out.syncNumber, out.number);
    expectRow('a sync iterable yielding a rejected promise', out.rejected, { seen: [h, h], error: 'Error: no path' });
    expectRow('the sync iterator closed', out.closed, true);
  });
});

describe('the read-buffer budget', () => {
  // 1,000 calls at once on one 64 MiB file: buffers are taken from the
  // budget (64 MiB) and wait for it, so the process stays far below the
  // 6 MiB per call (6 GiB) that per-call rings would hold. 100 calls run to
  // their end (so buffers are taken and given back over and over); the rest
  // are aborted, which must close every file.
  it('1,000 concurrent hashFile calls on a 64 MiB file stay within it (RSS measured in a child)', (t) => {
    const big = file('big-64m.bin');
    fs.writeFileSync(big, crypto.randomBytes(64 * MiB));
    const code = `
const fs = require('node:fs');
const { hashFile } = require(${JSON.stringify(path.join(ROOT, 'extra.js'))});
const budget = require(${JSON.stringify(path.join(ROOT, 'lib', 'budget.js'))});
const m = require(${JSON.stringify(ROOT)});
const want = m.xxh3.xxh64(fs.readFileSync(${JSON.stringify(big)}));
(async () => {
// One call first, so that what the process opens once (libuv's pool) is open.
if (await hashFile(${JSON.stringify(big)}, 'xxh3') !== want) throw new Error('wrong hash');
const base = process.memoryUsage().rss;
const openDescriptors = ${openDescriptors};
const fds = openDescriptors();
const controller = new AbortController();
require('node:events').setMaxListeners(2000, controller.signal);
let done = 0;
let peakBudget = 0;
const watch = setInterval(() => { peakBudget = Math.max(peakBudget, budget.inUse()); }, 1);
const calls = Array.from({ length: 1000 }, () => hashFile(${JSON.stringify(big)}, 'xxh3', { signal: controller.signal })
  .then((hash) => {
    if (hash !== want) throw new Error('wrong hash');
    if (++done === 100) controller.abort();
    return 'hashed';
  }, (error) => { if (error.name !== 'AbortError') throw error; return 'aborted'; }));
Promise.all(calls).then(async (outcomes) => {
  clearInterval(watch);
  // Aborted calls settle at once; their files close as their reads return.
  for (const started = Date.now(); (openDescriptors() !== fds || budget.inUse() !== 0) && Date.now() - started < 10000;) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  {
    console.log(JSON.stringify({
      hashed: outcomes.filter((o) => o === 'hashed').length,
      base, maxRss: process.resourceUsage().maxRSS * 1024, peakBudget, budget: budget.BUDGET,
      inUse: budget.inUse(), fdsBefore: fds, fdsAfter: openDescriptors(),
    }));
  }
});
})();
`;
    try {
      const r = runNode({ code, timeout: 240_000 });
      assertCleanExit(r);
      const out = JSON.parse(r.stdout);
      assert.ok(out.hashed >= 100, `hashed ${out.hashed}`);
      assert.equal(out.budget, 64 * MiB);
      assert.ok(out.peakBudget <= out.budget, `peak in use ${out.peakBudget}`);
      expectRow('read buffers still in use', out.inUse, 0);
      expectRow('descriptors open, once every file is closed', out.fdsAfter, out.fdsBefore);
      // The child's own heap and the budget, and a margin for Node's.
      const grown = out.maxRss - out.base;
      t.diagnostic(`max RSS ${(out.maxRss / MiB).toFixed(1)} MiB, ${(grown / MiB).toFixed(1)} MiB over the start; ` +
        `peak of the budget in use ${(out.peakBudget / MiB).toFixed(1)} MiB of ${out.budget / MiB} MiB`);
      // Under AddressSanitizer memory is the sanitizer's, not the program's.
      if (!SANITIZED) assert.ok(grown <= out.budget + 96 * MiB, `RSS grew by ${(grown / MiB).toFixed(1)} MiB`);
    } finally {
      fs.rmSync(big, { force: true });
    }
  });
});

describe('an allocation that fails', () => {
  // Under ulimit -v, a 1 GiB chunk cannot be had: the call rejects, the
  // file is closed and the process goes on; a thousand small files at once
  // (which once took 6 MiB each) all hash.
  // V8 reserves a WebAssembly memory's address space at once, more than
  // this limit leaves.
  // AddressSanitizer reserves its shadow memory at start, more than the
  // limit leaves.
  const skip = nativeOnly('a run under ulimit -v') || (SANITIZED && 'AddressSanitizer cannot start under ulimit -v') ||
    (process.platform === 'win32' && 'the address-space limit is ulimit -v, which Windows has not');
  it('rejects with its own error and closes the file; small files at once still hash (ulimit -v, in a child)', { skip }, () => {
    const sparse = file('sparse-3g.bin');
    fs.closeSync(fs.openSync(sparse, 'w'));
    fs.truncateSync(sparse, 3 * 1024 * MiB);
    const ten = file('ten.bin');
    fs.writeFileSync(ten, '0123456789');
    const code = `
const fs = require('node:fs');
const { hashFile } = require(${JSON.stringify(path.join(ROOT, 'extra.js'))});
const budget = require(${JSON.stringify(path.join(ROOT, 'lib', 'budget.js'))});
const fds = ${openDescriptors};
(async () => {
  const before = fds();
  const failed = await hashFile(${JSON.stringify(sparse)}, 'xxh3', { chunkSize: 2 ** 30 }).then(() => null, (e) => e);
  const small = await Promise.all(Array.from({ length: 1000 }, () => hashFile(${JSON.stringify(ten)}, 'xxh3')));
  console.log(JSON.stringify({ code: failed && failed.code, message: failed && failed.message, before, after: fds(),
    inUse: budget.inUse(), small: new Set(small.map(String)).size }));
})();
`;
    try {
      const r = runNode({ code, virtualMemoryKiB: 2_500_000 });
      assertCleanExit(r);
      const out = JSON.parse(r.stdout);
      expectRow(`hashFile with 1 GiB chunks, error code (message ${JSON.stringify(out.message)})`, out.code, 'ERR_XXHASH_NO_MEMORY');
      assert.match(out.message, /could not allocate a 1073741824-byte buffer/);
      expectRow('descriptors open after the failed call', out.after, out.before);
      expectRow('read buffers still in use', out.inUse, 0);
      expectRow('a thousand small files at once: how many different hashes', out.small, 1);
    } finally {
      fs.rmSync(sparse, { force: true });
    }
  });

  it('in any buffer of the JavaScript readers: rejects and closes', async () => {
    const real = Buffer.allocUnsafeSlow;
    const before = openDescriptors();
    Buffer.allocUnsafeSlow = () => {
      throw new RangeError('Array buffer allocation failed');
    };
    try {
      // A chunk size of its own, so that no buffer given back earlier serves it.
      expectThrown('hashFile of g.bin, xxh64, chunkSize 123457', await attemptAsync(() => hashFile(file('g.bin'), 'xxh64', { chunkSize: 123457 })),
        { code: 'ERR_XXHASH_NO_MEMORY' });
    } finally {
      Buffer.allocUnsafeSlow = real;
    }
    expectRow('descriptors open after the failed call', openDescriptors(), before);
    expectRow('read buffers still in use', budget.inUse(), 0);
  });
});

describe('a file that changes while it is read', () => {
  // Each change is made from inside the reads (after the first one), so it
  // lands while the file is being read; the call must reject with its own
  // code, never give the hash of what happened to be read.
  const CHANGES = [
    ['truncated', (p) => fs.truncateSync(p, 100 * 1024)],
    ['grown', (p) => fs.appendFileSync(p, Buffer.alloc(4096, 1))],
    ['rewritten in place, same size, new modification time', (p) => {
      const fd = fs.openSync(p, 'r+');
      fs.writeSync(fd, Buffer.alloc(1024, 7), 0, 1024, 0);
      fs.closeSync(fd);
      const later = new Date(Date.now() + 60_000);
      fs.utimesSync(p, later, later);
    }],
  ];
  for (const [name, change] of CHANGES) {
    it(`${name}: hashFile and hashFileSync reject with ERR_XXHASH_FILE_CHANGED`, async () => {
      const p = file(`changing-${name.length}.bin`);
      fs.writeFileSync(p, crypto.randomBytes(3 * MiB));
      const realRead = fs.read;
      let reads = 0;
      fs.read = (...args) => {
        const callback = args.pop();
        realRead(...args, (error, bytes) => {
          if (++reads === 1) change(p);
          callback(error, bytes);
        });
      };
      try {
        expectThrown(`${name}: hashFile`, await attemptAsync(() => hashFile(p, 'xxh3', { chunkSize: 256 * 1024 })), { code: 'ERR_XXHASH_FILE_CHANGED' });
      } finally {
        fs.read = realRead;
      }
      fs.writeFileSync(p, crypto.randomBytes(3 * MiB));
      const realReadSync = fs.readSync;
      let syncReads = 0;
      fs.readSync = (...args) => {
        const bytes = realReadSync(...args);
        if (++syncReads === 1) change(p);
        return bytes;
      };
      try {
        expectThrown(`${name}: hashFileSync`, attempt(() => hashFileSync(p, 'xxh3', { chunkSize: 256 * 1024 })), { code: 'ERR_XXHASH_FILE_CHANGED' });
      } finally {
        fs.readSync = realReadSync;
      }
      expectRow(`${name}: read buffers still in use`, budget.inUse(), 0);
    });
  }
  // Empty when measured, so that nothing but a second look after the last
  // read can tell: written to once the first read has returned nothing. The
  // add-on reads an empty file itself, in one read that either finds it
  // empty or hands it on; the JavaScript readers (all files where there are
  // no batches) are tried in a child with the batches hidden.
  it('empty when measured, written to while read: hashFile, hashFiles and hashFileSync reject', () => {
    const code = `
const fs = require('node:fs');
require(${JSON.stringify(path.join(ROOT, 'lib', 'backend', 'extra.js'))}).batches = false;
const x = require(${JSON.stringify(path.join(ROOT, 'extra.js'))});
const p = ${JSON.stringify(file('empty-then-written.bin'))};
const realRead = fs.read;
const realReadSync = fs.readSync;
let reads = 0;
fs.read = (...args) => {
  const callback = args.pop();
  realRead(...args, (error, bytes) => {
    if (++reads === 1) fs.appendFileSync(p, Buffer.alloc(1024 * 1024, 3));
    callback(error, bytes);
  });
};
fs.readSync = (...args) => {
  const bytes = realReadSync(...args);
  if (++reads === 1) fs.appendFileSync(p, Buffer.alloc(1024 * 1024, 3));
  return bytes;
};
const calls = {
  hashFile: () => x.hashFile(p, 'xxh128'),
  hashFiles: async () => {
    for await (const r of x.hashFiles([p], 'xxh128')) {
      if (r.error) throw r.error;
      return r.hash;
    }
  },
  hashFileSync: async () => x.hashFileSync(p, 'xxh128'),
};
(async () => {
  const out = {};
  for (const [name, call] of Object.entries(calls)) {
    fs.writeFileSync(p, '');
    reads = 0;
    out[name] = await call().then((h) => 'hash of ' + fs.statSync(p).size + ' bytes? ' + String(h), (e) => e.code);
  }
  fs.read = realRead;
  fs.readSync = realReadSync;
  // Left alone, the same file hashes as what it then is.
  out.after = String(await x.hashFile(p, 'xxh128'));
  console.log(JSON.stringify(out));
})();
`;
    const r = runNode({ code });
    assertCleanExit(r);
    const out = JSON.parse(r.stdout);
    const changed = 'ERR_XXHASH_FILE_CHANGED';
    expectRow('empty when measured, written to while read', out,
      { hashFile: changed, hashFiles: changed, hashFileSync: changed, after: String(m.xxh3.xxh128(Buffer.alloc(MiB, 3))) });
    // The add-on's own read of an empty file.
    const empty = file('empty-native.bin');
    fs.writeFileSync(empty, '');
    const none = m.xxh3.xxh128(Buffer.alloc(0));
    expectRow('hashFileSync of an empty file, xxh128', attempt(() => hashFileSync(empty, 'xxh128')), none);
    return attemptAsync(() => hashFile(empty, 'xxh128')).then((h) => expectRow('hashFile of an empty file, xxh128', h, none));
  });

  // Archives keep such stamps; the modification time is compared as the
  // signed count it is.
  it('a modification time before 1970 is no change', async (t) => {
    const names = ['old-small.bin', 'old-large.bin'];
    for (const [i, name] of names.entries()) {
      fs.writeFileSync(file(name), crypto.randomBytes(i === 0 ? 4096 : 3 * MiB));
      // A Date: fs takes a negative number of seconds for "now".
      const stamp = new Date('1960-01-01T00:00:00.250Z');
      fs.utimesSync(file(name), stamp, stamp);
    }
    // Wine keeps no time before 1970: the stamp does not take there.
    if (fs.statSync(file(names[1]), { bigint: true }).mtimeNs >= 0n) return t.skip('this file system keeps no time before 1970');
    const want = names.map((n) => m.xxh3.xxh64(fs.readFileSync(file(n))));
    const row = rowsNamed(names);
    expectRow('hashFile, xxh3', await Promise.all(names.map((n) => attemptAsync(() => hashFile(file(n), 'xxh3')))), want, row);
    expectRow('hashFiles, xxh3', (await collect(hashFiles(names.map(file), 'xxh3'))).map((r) => r.hash), want, row);
    expectRow('hashFileSync, xxh3', names.map((n) => attempt(() => hashFileSync(file(n), 'xxh3'))), want, row);
  });
});

describe('/proc and /sys', () => {
  // Files the kernel makes as they are read: a size of 0 (/proc) or 4096
  // (/sys) that says nothing of their length. Read in order, one read after
  // another, they hash as their bytes read whole; out-of-order reads once
  // made procfs regenerate the file for each one.
  const PSEUDO = ['/proc/kallsyms', '/proc/self/stat', '/proc/cpuinfo', '/sys/kernel/mm/transparent_hugepage/enabled',
    '/sys/devices/system/cpu/online'];
  for (const p of PSEUDO) {
    it(`${p}: read in order, hashed as readFileSync reads it`, async (t) => {
      if (!fs.existsSync(p)) return t.skip(`${p} is not here`);
      const positions = [];
      const realRead = fs.read;
      fs.read = (fd, buffer, offset, length, position, callback) => {
        positions.push(position);
        realRead(fd, buffer, offset, length, position, callback);
      };
      let hash;
      try {
        hash = await attemptAsync(() => hashFile(p, 'xxh64'));
      } finally {
        fs.read = realRead;
      }
      // /proc/self/stat differs from one read to the next; its length and
      // form are what can be checked.
      if (p === '/proc/self/stat') {
        expectKind(`hashFile of ${p}, xxh64`, hash, 'bigint');
      } else {
        expectRow(`hashFile of ${p}, xxh64`, hash, m.xxh64(fs.readFileSync(p)));
        expectRow(`hashFileSync of ${p}, xxh64`, attempt(() => hashFileSync(p, 'xxh64')), hash);
      }
      assert.ok(positions.every((at) => at === null), `reads at ${positions.slice(0, 5)}`);
    });
  }
});

describe('FIFOs and other files that are not regular', () => {
  // Opened without blocking and read through the event loop: five FIFOs
  // with no writer leave libuv's pool (4 threads) free for other files, and
  // an abort closes them.
  it('five FIFOs waiting for a writer hold no pool thread; an abort ends them and closes them', async (t) => {
    const fifos = Array.from({ length: 5 }, (_, i) => file(`fifo-${i}`));
    for (const f of fifos) {
      if (spawnSync('mkfifo', [f]).status !== 0) return t.skip('no mkfifo');
    }
    const before = openDescriptors();
    const controller = new AbortController();
    const waiting = fifos.map((f) => hashFile(f, 'xxh3', { signal: controller.signal }).then(() => 'settled', (e) => e));
    try {
      // Reads on the pool: a file larger than the pool's batch limit, and one small.
      expectRow('hashFile of g.bin, xxh3, beside the FIFOs', await attemptAsync(() => hashFile(file('g.bin'), 'xxh3')),
        m.xxh3.xxh64(fs.readFileSync(file('g.bin'))));
      expectRow('fs.promises.readFile of c.bin beside the FIFOs, bytes read', await fs.promises.readFile(file('c.bin')).then((b) => b.length), 4095);
    } finally {
      controller.abort();
    }
    const outcomes = await Promise.all(waiting);
    expectRow('the FIFOs\' hashFile calls, aborted', outcomes.map((o) => (typeof o === 'string' ? o : o?.name)), fifos.map(() => 'AbortError'),
      rowsNamed(fifos.map((f) => path.basename(f))));
    await descriptorsBackTo(before);
    for (const f of fifos) fs.rmSync(f);
  });

  it('a FIFO written to hashes as its bytes', async (t) => {
    const f = file('fifo-written');
    if (spawnSync('mkfifo', [f]).status !== 0) return t.skip('no mkfifo');
    const bytes = crypto.randomBytes(300_000);
    const hashing = hashFile(f, 'xxh128');
    // Opened for writing once the reader holds it, so the writer never blocks.
    await new Promise((resolve) => setTimeout(resolve, 20));
    fs.createWriteStream(f).end(bytes);
    expectRow('hashFile of a FIFO, xxh128', await attemptAsync(() => hashing), m.xxh3.xxh128(bytes));
    fs.rmSync(f);
  });

  it('/dev/null, a character device, hashes as empty', async () => {
    expectRow('hashFile of /dev/null, xxh32', await attemptAsync(() => hashFile('/dev/null', 'xxh32')), m.xxh32(Buffer.alloc(0)));
  });
});

describe('an AbortSignal', () => {
  const abortedSignal = () => AbortSignal.abort(new Error('why'));
  it('already aborted: hashFile, hashFiles and hashStream reject at once with an AbortError', async () => {
    const isAbort = (e) => e.name === 'AbortError' && e.code === 'ABORT_ERR' && e.cause?.message === 'why';
    // An AbortError whose cause is the signal's reason.
    expectThrown('hashFile', await attemptAsync(() => hashFile(file('c.bin'), 'xxh3', { signal: abortedSignal() })), isAbort);
    expectThrown('hashFiles', await attemptAsync(() => collect(hashFiles([file('c.bin')], 'xxh3', { signal: abortedSignal() }))), isAbort);
    expectThrown('hashStream', await attemptAsync(() => hashStream(Readable.from([Buffer.from('x')]), 'xxh3', { signal: abortedSignal() })), isAbort);
  });

  it('cancels hashFile in the middle of a large file and closes it', async () => {
    const before = openDescriptors();
    const controller = new AbortController();
    const realRead = fs.read;
    let reads = 0;
    fs.read = (...args) => {
      if (++reads === 2) controller.abort();
      realRead(...args);
    };
    try {
      expectThrown('hashFile of g.bin, aborted at its second read',
        await attemptAsync(() => hashFile(file('g.bin'), 'xxh64', { signal: controller.signal, chunkSize: 65536 })), { name: 'AbortError' });
    } finally {
      fs.read = realRead;
    }
    await descriptorsBackTo(before);
    assert.ok(reads < 20, `stopped reading after ${reads} reads`);
    expectRow('read buffers still in use', budget.inUse(), 0);
  });

  it('cancels hashFiles part way: the iteration rejects and every file is closed', async () => {
    const before = openDescriptors();
    const controller = new AbortController();
    const paths = Array.from({ length: 400 }, (_, i) => file(Object.keys(SIZES)[i % 7]));
    let seen = 0;
    expectThrown('hashFiles, aborted after 30 results', await attemptAsync(async () => {
      for await (const r of hashFiles(paths, 'xxh3', { signal: controller.signal, concurrency: 2 })) {
        assert.ok(r.hash !== undefined, `result ${seen}: no hash, error ${show(r.error)}`);
        if (++seen === 30) controller.abort();
      }
    }), { name: 'AbortError' });
    expectRow('results seen before the abort', seen, 30);
    await descriptorsBackTo(before);
    expectRow('read buffers still in use', budget.inUse(), 0);
  });

  it('cancels hashStream: the stream is destroyed', async () => {
    const controller = new AbortController();
    let sent = 0;
    // Always readable, so that only the abort ends the hashing; ended after
    // 1,000 chunks, so that a missed abort fails the test instead of
    // reading forever.
    const stream = new Readable({
      read() {
        if (++sent === 3) controller.abort();
        this.push(sent > 1000 ? null : Buffer.alloc(1024, sent));
      },
    });
    expectThrown('hashStream, aborted at its third chunk', await attemptAsync(() => hashStream(stream, 'xxh128', { signal: controller.signal })),
      { name: 'AbortError' });
    assert.ok(sent < 1000, `the whole stream was read (${sent} chunks) before the abort was seen`);
    await new Promise((resolve) => setImmediate(resolve));
    assert.ok(stream.destroyed);
  });
  // One listener per signal however many calls share it (fs.promises.readFile
  // adds none), gone once they settle; in a child, whose standard error
  // shows any warning.
  it('fifty calls sharing one signal: no MaxListenersExceededWarning, no listener left', () => {
    const code = `
const { getEventListeners } = require('node:events');
const x = require(${JSON.stringify(path.join(ROOT, 'extra.js'))});
const controller = new AbortController();
const { signal } = controller;
(async () => {
  const calls = [];
  for (let i = 0; i < 50; i++) calls.push(x.hashFile(${JSON.stringify(file('g.bin'))}, 'xxh3', { signal }));
  calls.push((async () => { for await (const r of x.hashFiles([${JSON.stringify(file('g.bin'))}], 'xxh3', { signal })); })());
  const during = getEventListeners(signal, 'abort').length;
  await Promise.all(calls);
  const after = getEventListeners(signal, 'abort').length;
  const aborted = [];
  for (let i = 0; i < 20; i++) aborted.push(x.hashFile(${JSON.stringify(file('g.bin'))}, 'xxh3', { signal }).catch((e) => e.name));
  controller.abort();
  console.log(JSON.stringify({ during, after, aborted: await Promise.all(aborted) }));
})();
`;
    const r = runNode({ code });
    assertCleanExit(r);
    assert.doesNotMatch(r.stderr, /Warning/);
    const { during, after, aborted } = JSON.parse(r.stdout);
    assert.ok(during <= 1, `${during} listeners`);
    expectRow('abort listeners left once the calls settled', after, 0);
    expectRow('hashFile calls on the signal, then aborted', aborted, Array(20).fill('AbortError'));
  });
});

describe('options and inputs', () => {
  // Set on Object.prototype, in a child: an explicit {} (or no options) must
  // hash as if nothing were set.
  it('only own properties count: a polluted Object.prototype changes no hash', () => {
    const code = `
const fs = require('node:fs');
const x = require(${JSON.stringify(path.join(ROOT, 'extra.js'))});
const p = ${JSON.stringify(file('d.bin'))};
(async () => {
  const clean = [await x.hashFile(p, 'xxh3', {}), x.hashFileSync(p, 'xxh3', {})];
  Object.prototype.seed = 5n;
  Object.prototype.secret = new Uint8Array(192).fill(9);
  Object.prototype.chunkSize = 1;
  Object.prototype.signal = AbortSignal.abort();
  Object.prototype.concurrency = 0;
  const bytes = fs.readFileSync(p);
  // A generator, not a Node.js stream: Node's own options are read through
  // the prototype too.
  const stream = (async function* () { yield bytes; })();
  const polluted = [await x.hashFile(p, 'xxh3', {}), x.hashFileSync(p, 'xxh3', {}), await x.hashFile(p, 'xxh3'),
    await x.hashStream(stream, 'xxh3', {})];
  for await (const r of x.hashFiles([p], 'xxh3', {})) polluted.push(r.hash);
  // Not console.log: Node's standard output stream reads options through
  // the prototype, and would be aborted by the polluted signal.
  fs.writeSync(1, JSON.stringify([...clean, ...polluted].map((h) => typeof h + ' ' + h)));
})();
`;
    const r = runNode({ code });
    assertCleanExit(r);
    const hashes = JSON.parse(r.stdout);
    const want = `bigint ${m.xxh3.xxh64(fs.readFileSync(file('d.bin')))}`;
    expectRow('xxh3 of d.bin, as typeof and value', hashes, hashes.map(() => want), rowsNamed(['hashFile, {}', 'hashFileSync, {}',
      'polluted: hashFile, {}', 'polluted: hashFileSync, {}', 'polluted: hashFile, no options', 'polluted: hashStream, {}', 'polluted: hashFiles, {}']));
  });

  it('Uint8Arrays of another realm: a secret, a path and the chunks of a stream', async () => {
    const context = vm.createContext({});
    const secret = vm.runInContext('new Uint8Array(192).map((_, i) => i * 7)', context);
    assert.ok(!(secret instanceof Uint8Array));
    const bytes = fs.readFileSync(file('d.bin'));
    const want = m.xxh3.xxh128WithSecret(bytes, new Uint8Array(secret));
    expectRow('hashFile, a foreign secret', await attemptAsync(() => hashFile(file('d.bin'), 'xxh128', { secret })), want);
    expectRow('hashFileSync, a foreign secret', attempt(() => hashFileSync(file('d.bin'), 'xxh128', { secret })), want);
    const results = await collect(hashFiles([file('d.bin')], 'xxh128', { secret }));
    expectRow('hashFiles, a foreign secret', results.map((r) => r.hash), [want]);
    const foreignPath = vm.runInContext(`new Uint8Array(${JSON.stringify([...Buffer.from(file('d.bin'))])})`, context);
    expectRow('hashFile, a foreign path and secret', await attemptAsync(() => hashFile(foreignPath, 'xxh128', { secret })), want);
    const chunks = vm.runInContext('[new Uint8Array([1, 2, 3]), new Uint8Array([4, 5])]', context);
    expectRow('hashStream, foreign chunks and secret', await attemptAsync(() => hashStream(Readable.from(chunks), 'xxh3', { secret })),
      m.xxh3.xxh64WithSecret(Buffer.from([1, 2, 3, 4, 5]), new Uint8Array(secret)));
  });

  it('an already ended or destroyed stream is an error, not the hash of nothing', async () => {
    const ended = Readable.from([Buffer.from('abc')]);
    for await (const chunk of ended) assert.ok(chunk);
    expectThrown('hashStream of an ended stream', await attemptAsync(() => hashStream(ended, 'xxh3')), { code: 'ERR_STREAM_ALREADY_FINISHED' });
    const destroyed = fs.createReadStream(file('d.bin'));
    destroyed.destroy();
    expectThrown('hashStream of a destroyed stream', await attemptAsync(() => hashStream(destroyed, 'xxh3')), { code: 'ERR_STREAM_ALREADY_FINISHED' });
  });

  it('error messages stay short whatever the input', async () => {
    const huge = 2n ** (2n ** 23n);
    const started = process.hrtime.bigint();
    const under = (n) => (e) => e.message.length < n;
    expectThrown('toHex of a 2^23-bit BigInt: a message under 200 characters naming its bits', attempt(() => toHex(huge, 64)),
      (e) => e.message.length < 200 && /BigInt of \d+ bits/.test(e.message));
    expectThrown('toHex of a negative 2^23-bit BigInt: a message under 200 characters', attempt(() => toHex(-huge, 64)), under(200));
    assert.ok(process.hrtime.bigint() - started < 5_000_000_000n);
    const long = 'x'.repeat(100_000);
    // Windows reports a name that long as not found.
    const tooLong = process.platform === 'win32' ? 'ENOENT' : 'ENAMETOOLONG';
    expectThrown(`hashFile of a 100,000-character name: ${tooLong}, a message under 400 characters`,
      await attemptAsync(() => hashFile(path.join(dir, long), 'xxh3')), (e) => e.code === tooLong && e.message.length < 400);
    for (const [what, call] of [['an option of a 100,000-character name', () => hashFiles([], 'xxh3', { [long]: 1 })],
      ['an algorithm of 100,000 characters', () => hashFiles([], long)], ['a 2^23-bit seed', () => hashFiles([], 'xxh32', { seed: huge })]]) {
      expectThrown(`hashFiles, ${what}: a message under 400 characters`, attempt(call), under(400));
    }
  });
});

describe('without the add-on\'s file batches (as on the WebAssembly backend)', () => {
  // The same calls in a child where the add-on's batches are hidden: every
  // file is opened and measured by fs, then read by the JavaScript readers.
  it('hashFile, hashFiles and hashFileSync give the same hashes and errors', () => {
    const names = [...Object.keys(SIZES), 'missing.bin'];
    const code = `
const native = require(${JSON.stringify(path.join(ROOT, 'lib', 'backend', 'extra.js'))});
native.batches = false;
const x = require(${JSON.stringify(path.join(ROOT, 'extra.js'))});
const budget = require(${JSON.stringify(path.join(ROOT, 'lib', 'budget.js'))});
const paths = ${JSON.stringify(names.map(file))};
(async () => {
  const out = [];
  for (const algorithm of ['xxh32', 'xxh64', 'xxh3', 'xxh128']) {
    for await (const r of x.hashFiles(paths, algorithm, { concurrency: 2 })) out.push(r.error ? r.error.code : typeof r.hash + ' ' + r.hash);
    for (const p of paths) out.push(await x.hashFile(p, algorithm).then((h) => typeof h + ' ' + h, (e) => e.code));
  }
  out.push(await x.hashFile(${JSON.stringify(dir)}, 'xxh3').then((h) => typeof h + ' ' + h, (e) => e.code));
  console.log(JSON.stringify({ out, inUse: budget.inUse() }));
})();
`;
    const r = runNode({ code });
    assertCleanExit(r);
    const { out, inUse } = JSON.parse(r.stdout);
    const want = [];
    const rows = [];
    for (const [algorithm, hash] of Object.entries(ONE_SHOT)) {
      const one = names.map((n) => {
        if (n === 'missing.bin') return 'ENOENT';
        const h = hash(fs.readFileSync(file(n)));
        return `${typeof h} ${h}`;
      });
      want.push(...one, ...one);
      for (const fn of ['hashFiles', 'hashFile']) rows.push(...names.map((n) => `${fn}, ${algorithm}, ${n}`));
    }
    want.push('EISDIR');
    rows.push('hashFile, xxh3, the directory');
    expectRow('without the batches: typeof and value, or error code', out, want, rowsNamed(rows));
    expectRow('read buffers still in use', inUse, 0);
  });
});
