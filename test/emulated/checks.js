'use strict';

// Checks for a build that runs where the whole suite cannot: the linux-arm64
// add-on under user-mode emulation (tools/dev/test-arm64.js runs this file with
// the emulated Node, `node test/emulated/checks.js`), the musl ones under the
// musl build of Bun (tools/dev/test-musl.js, with `bun test`). An emulated Node cannot
// start another emulated Node as its child, so everything here runs in this
// process and its worker threads; the differential fuzz runs beside it, from
// test/fuzz.test.js.
//
// The cases are those a wrong vector code path, byte order or word order
// would fail: XXH3's short, mid-size and striped long inputs (NEON on
// AArch64) with every fixture seed and secret size, views at odd addresses,
// streams split across XXH3's stripes, buffer and blocks, 64-bit seeds and
// 128-bit results crossing the BigInt boundary, UTF-8 strings, the export
// shape, and the module loading in worker threads at once. Expected values
// are libxxhash's (test/fixtures/vectors.json), written on x86-64.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const ROOT = path.resolve(__dirname, '..', '..');
const VECTORS = path.join(__dirname, '..', 'helpers', 'vectors.js');
const m = require(ROOT);
const { Xxh128 } = require(path.join(ROOT, 'extra.js'));
const v = require(VECTORS);
const { INDEX, MODULE_KEYS, XXH3_KEYS, names, valueOf } = require('../helpers/exports');
const { attempt, expectRow } = require('../helpers/rows');

const SECRETS = v.secretSizes.map((size) => v.secretBytes(size));
const LENGTHS = v.fixture.lengths.map((e) => e.len);

// The binaries under test: this platform's prebuilt ones, or those in the
// folder XXH_CHECKS_ADDONS names (relative to the root), such as
// prebuilds/linux-x64-musl, which the loader takes on musl.
it('loads the binaries under test', (t) => {
  const binaries = Object.keys(require.cache).filter((f) => f.endsWith('.node')).map((f) => path.relative(ROOT, f));
  t.diagnostic?.(`${process.arch}, ${process.versions.bun ? `Bun ${process.versions.bun}` : `Node ${process.version}`}: ${binaries.join(', ')}`);
  const folder = process.env.XXH_CHECKS_ADDONS || path.join('prebuilds', `${process.platform}-${process.arch}`);
  assert.deepEqual(binaries, [path.join(folder, 'xxhash.node'), path.join(folder, 'xxhash_extra.node')]);
});

describe('export shape', () => {
  it('has the keys in order, and functions and classes where they belong', () => {
    assert.deepEqual(Object.keys(m), MODULE_KEYS);
    assert.deepEqual(Object.keys(m.xxh3), XXH3_KEYS);
    for (const { name, kind } of INDEX) assert.equal(typeof valueOf(m, name), kind === 'namespace' ? 'object' : 'function', name);
    for (const cls of names(INDEX, 'class').map((name) => valueOf(m, name))) {
      for (const method of ['update', 'digest', 'reset']) assert.equal(typeof cls.prototype[method], 'function');
    }
    assert.equal(typeof m.xxh3.Xxh3.withSeed, 'function');
    assert.equal(typeof m.xxh3.Xxh3.withSecret, 'function');
  });
});

describe('one-shot functions against libxxhash', () => {
  it(`every fixture length (0 to ${LENGTHS[LENGTHS.length - 1]}), seed and secret size`, () => {
    for (const len of LENGTHS) {
      expectRow(`length ${len}`, v.hashAll(m, v.inputBytes(len), SECRETS, attempt), v.lengthCase(len), v.slotName);
    }
  });

  // Vector loads from every alignment, on inputs long enough for the
  // striped loop (and the secret too at an odd address).
  it('views at every offset from 1 to 16 hash only their window', () => {
    for (const len of [241, 1025, 65539]) {
      const want = v.lengthCase(len);
      for (let offset = 1; offset <= 16; offset++) {
        const backing = new Uint8Array(offset + len + 16).fill(0xa5);
        backing.set(v.inputBytes(len), offset);
        const secrets = SECRETS.map((k) => {
          const odd = new Uint8Array(k.length + offset);
          odd.set(k, offset);
          return odd.subarray(offset);
        });
        expectRow(`length ${len} at offset ${offset}`, v.hashAll(m, backing.subarray(offset, offset + len), secrets, attempt), want,
          v.slotName);
      }
    }
  });

  it('strings hash as their UTF-8 bytes', () => {
    for (const entry of v.fixture.strings) {
      const { bytes, ...want } = v.stringCase(entry.name);
      // Every fixture string's bytes are well-formed UTF-8 (lone surrogates
      // appear as U+FFFD), so they decode to a string that encodes back to them.
      const text = Buffer.from(bytes).toString('utf8');
      expectRow(`string ${entry.name}`, v.hashAll(m, text, SECRETS, attempt), want, v.slotName);
    }
  });
});

describe('streams against libxxhash', () => {
  // XXH3 keeps a 256-byte buffer and consumes 64-byte stripes in 1024-byte
  // blocks; XXH32 and XXH64 take 16- and 32-byte stripes.
  const PIECES = [[1], [15, 17], [63, 64, 65], [255, 256, 257], [1000, 24, 1023]];
  for (const sizes of PIECES) {
    it(`in pieces of ${sizes.join(', ')} bytes, every fixture length up to 4096`, () => {
      for (const len of LENGTHS.filter((n) => n <= 4096)) {
        expectRow(`length ${len}`, v.streamAll(m, Xxh128, v.inputBytes(len), sizes, attempt), v.streamWant(len), v.streamSlotName);
      }
    });
  }

  it('in one update and in irregular pieces, the long fixture lengths', () => {
    for (const len of LENGTHS.filter((n) => n > 4096)) {
      for (const sizes of [[len], [1, 3, 64, 255, 1000, 4093, 65537, 7]]) {
        expectRow(`length ${len}, pieces ${sizes}`, v.streamAll(m, Xxh128, v.inputBytes(len), sizes, attempt), v.streamWant(len), v.streamSlotName);
      }
    }
  });
});

describe('worker threads', () => {
  // Each worker loads the module itself and hashes a few lengths one-shot and
  // streamed; the main thread compares with the fixture.
  const WORKER_LENGTHS = [0, 16, 17, 128, 129, 240, 241, 1025, 65539];
  const WORKER = `
    const { parentPort } = require('node:worker_threads');
    const m = require(${JSON.stringify(ROOT)});
    const v = require(${JSON.stringify(VECTORS)});
    const secrets = v.secretSizes.map((size) => v.secretBytes(size));
    const out = ${JSON.stringify(WORKER_LENGTHS)}.map((len) => {
      const bytes = v.inputBytes(len);
      const h = m.xxh3.Xxh3.withSeed(1n);
      for (let at = 0; at < len; at += 100) h.update(bytes.subarray(at, at + 100));
      return { oneShot: v.hashAll(m, bytes, secrets), stream: h.digest() };
    });
    parentPort.postMessage(out);
  `;

  it('four workers load the module at once and hash as the fixture says', async () => {
    const results = await Promise.all(Array.from({ length: 4 }, () => new Promise((resolve, reject) => {
      const w = new Worker(WORKER, { eval: true });
      let message;
      w.on('message', (msg) => { message = msg; });
      w.on('error', reject);
      w.on('exit', (code) => (code === 0 ? resolve(message) : reject(new Error(`worker exit code ${code}`))));
    })));
    for (const [id, out] of results.entries()) {
      WORKER_LENGTHS.forEach((len, i) => {
        const want = v.lengthCase(len);
        expectRow(`worker ${id}, length ${len}`, out[i].oneShot, want, v.slotName);
        expectRow(`worker ${id}, Xxh3.withSeed(1n) stream of ${len}`, out[i].stream, want.xxh3_64[v.seeds64.indexOf(1n)]);
      });
    }
  });
});
