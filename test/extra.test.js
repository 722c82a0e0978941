'use strict';

// xxhash-napi/extra beyond Xxh128 (whose tests share hashers.test.js's
// tables): the canonical forms of a hash against xxhsum's output, and
// hashFile, hashFileSync and hashStream against xxhsum on real files, with
// failing files and streams.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Readable } = require('node:stream');

const m = require('..');
const extra = require('../extra');
const { runAsync } = require('./helpers/child');
const vec = require('./helpers/vectors');
const reference = require('./helpers/xxhsum');
const { Threw, attempt, attemptAsync, expectKind, expectRow, show } = require('./helpers/rows');

const { toHex, toBuffer, hashFile, hashFileSync, hashStream, createHash, hash } = extra;
const MiB = 1024 * 1024;

// -H number, hashFile's name, the digest's width, and the one-shot function
// for seeds and secrets (pinned to libxxhash in oneshot.test.js).
const ALGORITHMS = [
  { h: 0, name: 'xxh32', bits: 32, seed: 0x9e3779b1, oneShot: (b, seed) => m.xxh32(b, seed) },
  { h: 1, name: 'xxh64', bits: 64, seed: 0x9e3779b97f4a7c15n, oneShot: (b, seed) => m.xxh64(b, seed) },
  { h: 2, name: 'xxh128', bits: 128, seed: 0x9e3779b97f4a7c15n, oneShot: (b, seed) => m.xxh3.xxh128(b, seed),
    withSecret: (b, s) => m.xxh3.xxh128WithSecret(b, s) },
  { h: 3, name: 'xxh3', bits: 64, seed: 0x9e3779b97f4a7c15n, oneShot: (b, seed) => m.xxh3.xxh64(b, seed),
    withSecret: (b, s) => m.xxh3.xxh64WithSecret(b, s) },
];

// xxhsum's hex for each file, by file name.
async function xxhsumHex(h, files, extraArgs = []) {
  const r = await reference.xxhsum([...extraArgs, `-H${h}`, ...files]);
  assert.equal(r.status, 0, r.stderr.toString());
  const out = new Map();
  for (const line of r.stdout.toString('latin1').trim().split('\n')) {
    const bsd = /^XXH\w+ \((.*)\) = ([0-9a-f]+)$/.exec(line);
    const gnu = /^([0-9a-f]+) {2}(.*)$/.exec(line);
    if (bsd) out.set(bsd[1], bsd[2]);
    else out.set(gnu[2], gnu[1]);
  }
  return out;
}

const toBig = (hash) => BigInt(hash);

// The hex of a hash the module gave, once it is of its width's type (a
// number for 32 bits, else a BigInt): a result of the wrong kind fails
// naming its row, not inside toHex.
const resultHex = (label, hash, bits) => toHex(expectKind(label, hash, bits === 32 ? 'number' : 'bigint'), bits);
// An assertion.rejects check: an error of class Kind whose message matches.
const refused = (Kind, pattern) => (e) => {
  assert.equal(e.constructor, Kind, `${e.constructor.name}: ${e.message}`);
  assert.match(e.message, pattern);
  return true;
};

let dir;
// name -> size; patterned or random bytes across the chunk edges.
const FILES = {
  'empty.bin': 0, '3.bin': 3, '240.bin': 240, '241.bin': 241, 'one-chunk.bin': MiB, 'one-chunk-plus-1.bin': MiB + 1,
  'multi-chunk.bin': 5 * MiB + 7, 'ring-and-more.bin': 9 * MiB + 3,
};
const file = (name) => path.join(dir, name);
let expected; // h -> Map(full path -> hex), from xxhsum

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-extra-'));
  for (const [name, size] of Object.entries(FILES)) {
    fs.writeFileSync(file(name), size > 4096 ? crypto.randomBytes(size) : vec.inputBytes(size));
  }
  const all = Object.keys(FILES).map(file);
  expected = new Map(await Promise.all(ALGORITHMS.map(async (a) => [a.h, await xxhsumHex(a.h, all)])));
});

after(() => fs.rmSync(dir, { recursive: true, force: true }));

// --- canonical forms -----------------------------------------------------------

describe('toHex and toBuffer', () => {
  it("give xxhsum's digits and bytes for every algorithm and file", async () => {
    for (const a of ALGORITHMS) {
      const little = await xxhsumHex(a.h, Object.keys(FILES).map(file), ['--little-endian']);
      for (const name of Object.keys(FILES)) {
        const hash = attempt(() => hashFileSync(file(name), a.name));
        const hex = expected.get(a.h).get(file(name));
        expectRow(`toHex, ${a.name} ${name}`, resultHex(`hashFileSync, ${a.name} ${name}`, hash, a.bits), hex);
        const bytes = attempt(() => toBuffer(hash, a.bits));
        assert.ok(Buffer.isBuffer(bytes), `toBuffer, ${a.name} ${name}: expected a Buffer, got ${show(bytes)}`);
        expectRow(`toBuffer, ${a.name} ${name}`, bytes.toString('hex'), hex);
        // xxhsum --little-endian prints the same bytes reversed.
        expectRow(`toBuffer, ${a.name} ${name}, reversed`, Buffer.from(bytes).reverse().toString('hex'), little.get(file(name)));
      }
    }
  });

  const EDGES = [
    [0, undefined, '00000000'], [1, undefined, '00000001'], [0xffffffff, undefined, 'ffffffff'],
    [0, 32, '00000000'], [0x32d153ff, 32, '32d153ff'], [0n, 32, '00000000'], [0xffffffffn, 32, 'ffffffff'],
    [0n, 64, '0'.repeat(16)], [1n, 64, `${'0'.repeat(15)}1`], [2n ** 64n - 1n, 64, 'f'.repeat(16)], [5, 64, `${'0'.repeat(15)}5`],
    [Number.MAX_SAFE_INTEGER, 64, '001fffffffffffff'],
    [0n, 128, '0'.repeat(32)], [1n, 128, `${'0'.repeat(31)}1`], [2n ** 128n - 1n, 128, 'f'.repeat(32)],
    [2n ** 64n, 128, `${'0'.repeat(15)}1${'0'.repeat(16)}`], [0, 128, '0'.repeat(32)],
  ];
  for (const [hash, bits, hex] of EDGES) {
    it(`${typeof hash} ${hash}${bits ? ` in ${bits} bits` : ''}: ${hex}`, () => {
      expectRow('toHex', attempt(() => toHex(hash, bits)), hex);
      const bytes = attempt(() => toBuffer(hash, bits));
      assert.ok(Buffer.isBuffer(bytes), `toBuffer: expected a Buffer, got ${show(bytes)}`);
      expectRow('toBuffer', bytes.toString('hex'), hex);
      expectRow('toBuffer length', bytes.length, hex.length / 2);
    });
  }

  it('gives a new Buffer each time', () => {
    const a = toBuffer(7, 32);
    const b = toBuffer(7, 32);
    assert.notEqual(a.buffer, b.buffer);
    a[0] = 9;
    assert.equal(b[0], 0);
  });

  const BAD = [
    // [name, hash, bits, error class, message pattern]
    ['a negative number', -1, 32, RangeError, /never negative, got -1/],
    ['a negative BigInt', -1n, 64, RangeError, /never negative, got -1n/],
    ['-0 is 0, not negative', -0, 32, null, '00000000'],
    ['a number wider than 32 bits', 2 ** 32, undefined, RangeError, /4294967296 does not fit in 32 bits/],
    ['a BigInt wider than 64 bits', 2n ** 64n, 64, RangeError, /does not fit in 64 bits/],
    ['a BigInt wider than 128 bits', 2n ** 128n, 128, RangeError, /does not fit in 128 bits/],
    ['a BigInt wider than 32 bits', 2n ** 32n, 32, RangeError, /does not fit in 32 bits/],
    ['a float', 1.5, 32, RangeError, /an integer, got 1\.5/],
    ['NaN', NaN, 32, RangeError, /an integer, got NaN/],
    ['Infinity', Infinity, 64, RangeError, /an integer, got Infinity/],
    ['a number past 2^53', 2 ** 60, 64, RangeError, /past 2\^53.*BigInt/],
    ['an unknown width', 5, 16, RangeError, /bits must be 32, 64 or 128, got 16/],
    ['a width of 256', 5n, 256, RangeError, /bits must be 32, 64 or 128, got 256/],
    ['a width as a string', 5, '32', TypeError, /bits must be the number 32, 64 or 128, got "32"/],
    ['a width as a BigInt', 5, 32n, TypeError, /bits must be the number/],
    ['a BigInt without its width', 5n, undefined, TypeError, /bits \(32, 64 or 128\) is needed for a bigint hash/],
    ['a string hash', 'ff', 32, TypeError, /a hash is a number or a BigInt, got "ff"/],
    ['a string hash without width', 'ff', undefined, TypeError, /needed for a string hash/],
    ['null', null, 32, TypeError, /got null/],
    ['a Buffer', Buffer.alloc(4), 32, TypeError, /got an object \(Buffer\)/],
  ];
  for (const [name, hash, bits, Kind, pattern] of BAD) {
    it(`${name}: ${Kind ? Kind.name : 'accepted'}`, () => {
      for (const fn of [toHex, toBuffer]) {
        if (!Kind) {
          expectRow('toHex', attempt(() => toHex(hash, bits)), pattern);
          continue;
        }
        const got = attempt(() => fn(hash, bits));
        assert.ok(got instanceof Threw, `${fn.name}: expected a ${Kind.name}, got ${show(got)}`);
        const e = got.error;
        assert.equal(e.constructor, Kind, `${fn.name}: expected a ${Kind.name}, got ${show(got)}`);
        assert.match(e.message, pattern);
        assert.match(e.message, new RegExp(`^${fn.name}: `));
        assert.equal(e.code, Kind === TypeError ? 'ERR_INVALID_ARG_TYPE' : 'ERR_OUT_OF_RANGE', `${fn.name}: ${show(got)}`);
      }
    });
  }
});

// --- files ---------------------------------------------------------------------

describe('hashFile and hashFileSync match xxhsum', () => {
  const CHUNKS = [undefined, 1, 7, 4096, 65536, MiB, 3 * MiB + 5, 16 * MiB];
  for (const a of ALGORITHMS) {
    it(`${a.name}, every file, chunk sizes ${CHUNKS.map((c) => c ?? 'default').join(', ')}`, async () => {
      for (const name of Object.keys(FILES)) {
        const want = expected.get(a.h).get(file(name));
        for (const chunkSize of CHUNKS) {
          // One-byte chunks only over the small files: a read per byte.
          if (chunkSize !== undefined && chunkSize < 4096 && FILES[name] > 4096) continue;
          const options = chunkSize === undefined ? undefined : { chunkSize };
          const hash = await attemptAsync(() => hashFile(file(name), a.name, options));
          expectRow(`hashFile, ${a.name} ${name}, chunk ${chunkSize}`, resultHex(`hashFile, ${a.name} ${name}, chunk ${chunkSize}`, hash, a.bits), want);
          expectRow(`hashFileSync, ${a.name} ${name}, chunk ${chunkSize}`, attempt(() => hashFileSync(file(name), a.name, options)), hash);
        }
      }
    });
  }

  it('a Buffer path names the same file', async () => {
    const name = Buffer.from(file('241.bin'));
    expectRow('xxh3, Buffer path', resultHex('xxh3, Buffer path', await attemptAsync(() => hashFile(name, 'xxh3')), 64), expected.get(3).get(file('241.bin')));
  });

  it('many files at once each get their own hash', async () => {
    const names = Object.keys(FILES);
    const jobs = [];
    for (let i = 0; i < 24; i++) {
      const a = ALGORITHMS[i % 4];
      const name = names[i % names.length];
      const label = `job ${i}: ${a.name} ${name}`;
      jobs.push(attemptAsync(() => hashFile(file(name), a.name)).then((hash) => [label, hash, a.bits, expected.get(a.h).get(file(name))]));
    }
    for (const [label, hash, bits, want] of await Promise.all(jobs)) expectRow(label, resultHex(label, hash, bits), want);
  });

  // The pipe is read one read after another, short reads and all.
  it('a named pipe, read as it is written', async () => {
    const fifo = file('pipe');
    if (spawnSync('mkfifo', [fifo]).status !== 0) return;
    const source = file('multi-chunk.bin');
    // The shell's open for writing waits for hashFile's open for reading.
    const writer = runAsync('sh', ['-c', 'exec cat "$0" > "$1"', source, fifo]);
    try {
      const hash = await attemptAsync(() => hashFile(fifo, 'xxh64', { chunkSize: 65536 }));
      expectRow('xxh64, named pipe', resultHex('xxh64, named pipe', hash, 64), expected.get(1).get(source));
      assert.equal((await writer).status, 0);
    } finally {
      fs.rmSync(fifo);
    }
  });
});

describe('seeds and secrets', () => {
  const secret = vec.secretBytes(192);
  for (const a of ALGORITHMS) {
    it(`${a.name}: a seed${a.withSecret ? ' or a 192-byte secret' : ''} as the one-shot function takes it`, async () => {
      for (const name of ['empty.bin', '241.bin', 'multi-chunk.bin']) {
        const bytes = fs.readFileSync(file(name));
        const seeded = a.oneShot(bytes, a.seed);
        const row = (fn, what) => `${fn}, ${a.name} ${name}, ${what}`;
        expectRow(row('hashFile', 'seed'), await attemptAsync(() => hashFile(file(name), a.name, { seed: a.seed })), seeded);
        expectRow(row('hashFileSync', 'seed'), attempt(() => hashFileSync(file(name), a.name, { seed: a.seed, chunkSize: 1000 })), seeded);
        expectRow(row('hashStream', 'seed'), await attemptAsync(() => hashStream(fs.createReadStream(file(name)), a.name, { seed: a.seed })), seeded);
        // An absent, undefined or null seed is 0.
        for (const options of [{}, { seed: undefined }, { seed: null }, null]) {
          expectRow(row('hashFile', `options ${JSON.stringify(options)}`), await attemptAsync(() => hashFile(file(name), a.name, options)), a.oneShot(bytes));
        }
        if (a.withSecret) {
          const want = a.withSecret(bytes, secret);
          expectRow(row('hashFile', 'secret'), await attemptAsync(() => hashFile(file(name), a.name, { secret })), want);
          expectRow(row('hashFileSync', 'secret'), attempt(() => hashFileSync(file(name), a.name, { secret })), want);
          expectRow(row('hashStream', 'secret'), await attemptAsync(() => hashStream(fs.createReadStream(file(name)), a.name, { secret })), want);
        }
      }
    });
  }
});

describe('bad arguments are refused before any file is opened', () => {
  const missing = () => file('no-such-file');
  const secret = new Uint8Array(192);
  // One mistake, one answer: a row marked `all` is refused in the same words
  // by createHash and hash() too, as by the file and stream functions.
  const CASES = [
    // [name, algorithm, options, error class, message pattern, also by createHash and hash()]
    ['an unknown algorithm', 'md5', undefined, TypeError, /The argument 'algorithm' must be one of 'xxh32', 'xxh64', 'xxh3', 'xxh128'. Received 'md5'/],
    ['an algorithm in capitals', 'XXH3', undefined, TypeError, /must be one of/],
    ['no algorithm', undefined, undefined, TypeError, /The "algorithm" argument must be of type string. Received undefined/],
    ['options that are a number', 'xxh3', 5, TypeError, /The "options" argument must be of type object. Received type number \(5\)/],
    ['an unknown option', 'xxh3', { chunksize: 5 }, TypeError, /has no option named 'chunksize'/],
    ['a BigInt seed for xxh32', 'xxh32', { seed: 1n }, TypeError, /The "options.seed" property must be of type number for xxh32. Received type bigint \(1n\)/, 'all'],
    ['a number seed for xxh64', 'xxh64', { seed: 1 }, TypeError, /The "options.seed" property must be of type bigint for xxh64. Received type number \(1\)/, 'all'],
    ['a string seed for xxh128', 'xxh128', { seed: '1' }, TypeError, /"options.seed" property must be of type bigint for xxh128/, 'all'],
    ['an XXH32 seed past 2^32', 'xxh32', { seed: 2 ** 32 }, RangeError, /"options.seed" is out of range. It must be an integer >= 0 and <= 4294967295. Received 4294967296/, 'all'],
    ['a negative XXH32 seed', 'xxh32', { seed: -1 }, RangeError, /"options.seed" is out of range/, 'all'],
    ['a fractional XXH32 seed', 'xxh32', { seed: 1.5 }, RangeError, /"options.seed" is out of range/, 'all'],
    ['a negative 64-bit seed', 'xxh3', { seed: -1n }, RangeError, /It must be >= 0n and <= 2n \*\* 64n - 1n. Received -1n/, 'all'],
    ['a 64-bit seed of 2^64', 'xxh64', { seed: 1n << 64n }, RangeError, /Received 18446744073709551616n/, 'all'],
    ['a seed of eight million bits', 'xxh128', { seed: 1n << 8000000n }, RangeError, /Received a BigInt of more than 256 bits$/, 'all'],
    ['a secret for xxh64', 'xxh64', { secret }, TypeError, /The property 'options.secret' is not taken by xxh64/, 'all'],
    ['a seed and a secret', 'xxh3', { seed: 1n, secret }, TypeError, /Option "seed" cannot be used in combination with option "secret"/, 'all'],
    ['a 191-byte secret', 'xxh128', { secret: new Uint8Array(191) }, RangeError, /"options.secret.byteLength" is out of range. It must be 192. Received 191/],
    ['a 136-byte secret', 'xxh3', { secret: new Uint8Array(136) }, RangeError, /It must be 192. Received 136/],
    ['a string secret', 'xxh3', { secret: 'k'.repeat(192) }, TypeError, /The "options.secret" property must be an instance of Buffer, TypedArray, or DataView/],
    ['a chunk size of 0', 'xxh3', { chunkSize: 0 }, RangeError, /chunkSize must be an integer from 1 to/],
    ['a fractional chunk size', 'xxh3', { chunkSize: 1.5 }, RangeError, /chunkSize must be an integer/],
    ['a chunk size over 1 GiB', 'xxh3', { chunkSize: 2 ** 30 + 1 }, RangeError, /chunkSize must be an integer/],
    ['a chunk size as a string', 'xxh3', { chunkSize: '4096' }, TypeError, /chunkSize must be an integer/],
  ];
  for (const [name, algorithm, options, Kind, pattern, all] of CASES) {
    it(name, async () => {
      if (all) {
        assert.throws(() => createHash(algorithm, options), refused(Kind, pattern));
        assert.throws(() => hash('abc', algorithm, options), refused(Kind, pattern));
        assert.throws(() => hash('abc', algorithm, { ...options, encoding: 'hex' }), refused(Kind, pattern));
      }
      await assert.rejects(hashFile(missing(), algorithm, options), refused(Kind, pattern));
      assert.throws(() => hashFileSync(missing(), algorithm, options), refused(Kind, pattern));
      const aboutChunks = options !== null && typeof options === 'object' && ('chunkSize' in options || 'chunksize' in options);
      if (!aboutChunks) {
        await assert.rejects(hashStream(Readable.from([]), algorithm, options), refused(Kind, pattern));
      }
    });
  }

  it('hashStream takes no chunk size, and only async iterables', async () => {
    await assert.rejects(hashStream(Readable.from([]), 'xxh3', { chunkSize: 5 }), refused(TypeError, /has no option named 'chunkSize'/));
    for (const value of [undefined, null, 'abc', Buffer.from('abc'), [Buffer.from('abc')], {}]) {
      await assert.rejects(hashStream(value, 'xxh3'), refused(TypeError, /readable must be a readable stream/));
    }
  });
});

describe('failures are the file system\'s own errors, never a partial hash', () => {
  it('a missing file', async () => {
    await assert.rejects(hashFile(file('no-such-file'), 'xxh3'), { code: 'ENOENT', syscall: 'open' });
    assert.throws(() => hashFileSync(file('no-such-file'), 'xxh3'), { code: 'ENOENT', syscall: 'open' });
  });

  it('a directory', async () => {
    await assert.rejects(hashFile(dir, 'xxh128'), { code: 'EISDIR', syscall: 'read' });
    assert.throws(() => hashFileSync(dir, 'xxh128'), { code: 'EISDIR', syscall: 'read' });
  });

  // A read that fails while others are in flight: the promise rejects with
  // that very error once every read has returned, and the file is closed.
  it('a read failing mid-file, with reads in flight', async () => {
    const realRead = fs.read;
    const realClose = fs.close;
    const failure = Object.assign(new Error('EIO: i/o error, read'), { code: 'EIO', syscall: 'read' });
    let reads = 0;
    let inFlight = 0;
    let inFlightAtClose = null;
    let closed = 0;
    fs.read = (fd, buffer, offset, length, position, callback) => {
      reads++;
      inFlight++;
      const n = reads;
      realRead(fd, buffer, offset, length, position, (error, bytes) => {
        inFlight--;
        if (n === 3) callback(failure);
        else callback(error, bytes);
      });
    };
    fs.close = (fd, callback) => {
      closed++;
      inFlightAtClose = inFlight;
      realClose(fd, callback);
    };
    try {
      await assert.rejects(hashFile(file('ring-and-more.bin'), 'xxh64', { chunkSize: 65536 }), (e) => e === failure);
    } finally {
      fs.read = realRead;
      fs.close = realClose;
    }
    assert.ok(reads >= 3);
    assert.equal(closed, 1);
    assert.equal(inFlightAtClose, 0, 'closed only once every read had returned');
  });
});

// --- streams -------------------------------------------------------------------

describe('hashStream', () => {
  for (const a of ALGORITHMS) {
    it(`${a.name}: file streams of every file, in several chunk sizes, match xxhsum`, async () => {
      for (const name of Object.keys(FILES)) {
        for (const highWaterMark of [1, 4093, 65536]) {
          if (highWaterMark === 1 && FILES[name] > 4096) continue;
          const hash = await attemptAsync(() => hashStream(fs.createReadStream(file(name), { highWaterMark }), a.name));
          const label = `hashStream, ${a.name} ${name}, highWaterMark ${highWaterMark}`;
          expectRow(label, resultHex(label, hash, a.bits), expected.get(a.h).get(file(name)));
        }
      }
    });
  }

  it('takes any async iterable: Buffers, Uint8Arrays and strings (as UTF-8), a web ReadableStream', async () => {
    const pieces = ['h\u00e9llo ', Buffer.from('w\u00f6rld'), new Uint8Array([0, 255, 1]), '', '\u{1F600}'];
    const bytes = Buffer.concat(pieces.map((p) => (typeof p === 'string' ? Buffer.from(p) : p)));
    async function* generator() { yield* pieces; }
    expectRow('xxh3, async generator', await attemptAsync(() => hashStream(generator(), 'xxh3')), m.xxh3.xxh64(bytes));
    expectRow('xxh32, Readable.from', await attemptAsync(() => hashStream(Readable.from(pieces), 'xxh32')), m.xxh32(bytes));
    expectRow('xxh128, web ReadableStream', await attemptAsync(() => hashStream(Readable.toWeb(Readable.from([bytes])), 'xxh128')), m.xxh3.xxh128(bytes));
    expectRow('xxh64, empty Readable', await attemptAsync(() => hashStream(Readable.from([]), 'xxh64')), m.xxh64(''));
  });

  it('rejects with the stream\'s own error, whenever it comes', async () => {
    for (const after of [0, 1, 3]) {
      const failure = new Error(`failed after ${after} chunks`);
      const source = new Readable({
        read() {
          if (this.sent === undefined) this.sent = 0;
          if (this.sent === after) this.destroy(failure);
          else this.push(Buffer.alloc(1000, this.sent++));
        },
      });
      await assert.rejects(hashStream(source, 'xxh128'), (e) => e === failure);
    }
  });

  it('a chunk that is not bytes is refused, and the stream destroyed', async () => {
    const source = Readable.from([Buffer.from('ok'), { not: 'bytes' }, Buffer.from('more')]);
    await assert.rejects(hashStream(source, 'xxh3'), (e) => {
      assert.ok(e instanceof TypeError);
      assert.match(e.message, /the stream gave an object \(Object\); only Buffers, Uint8Arrays and strings are hashed/);
      return true;
    });
    assert.equal(source.destroyed, true);
  });
});

describe('hashBlob, and streams read through their reader', () => {
  it('a Blob of each file matches xxhsum, on every algorithm', async () => {
    for (const a of ALGORITHMS) {
      for (const name of Object.keys(FILES)) {
        const label = `hashBlob, ${a.name} ${name}`;
        const hash = await attemptAsync(() => extra.hashBlob(new Blob([fs.readFileSync(file(name))]), a.name));
        expectRow(label, resultHex(label, hash, a.bits), expected.get(a.h).get(file(name)));
      }
    }
  });

  // A web ReadableStream that is not async iterable, as some browsers' is not.
  const readerOnly = (chunks, log) => {
    const stream = new ReadableStream({
      pull(controller) {
        if (chunks.length === 0) controller.close();
        else controller.enqueue(chunks.shift());
      },
      cancel() {
        log.push('cancelled');
      },
    });
    return { getReader: () => stream.getReader() };
  };

  it('a stream with only getReader hashes as the same bytes iterated, and is cancelled when refused', async () => {
    const bytes = crypto.randomBytes(70000);
    const log = [];
    expectRow('xxh3, reader only', await attemptAsync(() => hashStream(readerOnly([bytes.subarray(0, 1), bytes.subarray(1)], log), 'xxh3')),
      m.xxh3.xxh64(bytes));
    await assert.rejects(hashStream(readerOnly([Buffer.from('ok'), 5], log), 'xxh64'), refused(TypeError, /the stream gave 5/));
    assert.deepEqual(log, ['cancelled']);
  });

  it('refuses what is no Blob, and checks its options as hashStream does', async () => {
    for (const value of [null, 'text', new Uint8Array(3), { stream: () => null }]) {
      await assert.rejects(extra.hashBlob(value, 'xxh3'), refused(TypeError, /^hashBlob: blob must be a Blob or a File, got /));
    }
    await assert.rejects(extra.hashBlob(new Blob([]), 'md5'), { code: 'ERR_INVALID_ARG_VALUE' });
    await assert.rejects(extra.hashBlob(new Blob([]), 'xxh3', { signal: 5 }), refused(TypeError, /^hashBlob: signal must be an AbortSignal/));
    const controller = new AbortController();
    controller.abort();
    await assert.rejects(extra.hashBlob(new Blob(['x']), 'xxh3', { signal: controller.signal }), { name: 'AbortError' });
  });
});
