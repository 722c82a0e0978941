'use strict';

// The WebAssembly backend against the native add-on, in one process: every
// object, function and class of the exports, with each own property's
// attributes, in order, down to the methods' prototypes, must be described
// alike (the functions' source text aside: a native function's reads
// `[native code]`).

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

// The native add-on: the tree's own build, else the prebuilt one for this
// platform (a tree staged for another OS holds only that).
const nativeFile = (name) => [path.join(__dirname, '..', 'build'), path.join(__dirname, '..', 'prebuilds', `${process.platform}-${process.arch}`)]
  .map((dir) => path.join(dir, `${name}.node`)).find((file) => fs.existsSync(file));
const backend = require('../wasm/backend.js');
const { EXTRA_ADDON } = require('./helpers/exports');
const { describeValue: described } = require('./helpers/outcome');
const { attempt, expectOutcome, expectRow } = require('./helpers/rows');

// A plain-data description of `value` and of all it holds.
function shapeOf(root) {
  const seen = new Map();
  const describeValue = (value, where) => {
    if (value === null || (typeof value !== 'object' && typeof value !== 'function')) {
      return { type: typeof value, value: typeof value === 'bigint' ? String(value) : value };
    }
    if (seen.has(value)) return { ref: seen.get(value) };
    seen.set(value, where);
    const proto = Object.getPrototypeOf(value);
    const out = {
      type: typeof value,
      proto: proto === Object.prototype ? 'Object.prototype' : proto === Function.prototype ? 'Function.prototype'
        : seen.has(proto) ? { ref: seen.get(proto) } : String(proto),
      extensible: Object.isExtensible(value),
      keys: [],
    };
    for (const key of Reflect.ownKeys(value)) {
      const d = Object.getOwnPropertyDescriptor(value, key);
      out.keys.push({
        key: String(key),
        writable: d.writable, enumerable: d.enumerable, configurable: d.configurable,
        value: 'value' in d ? describeValue(d.value, `${where}.${String(key)}`) : 'accessor',
      });
    }
    return out;
  };
  return describeValue(root, 'exports');
}

describe('the WebAssembly backend beside the native add-on', () => {
  for (const name of ['xxhash', 'xxhash_extra']) {
    it(`${name}: the same exports, properties, attributes and key order`, () => {
      const native = { ...require(nativeFile(name)) };
      // The crypto-style hasher's class (copies, saved states) and the file
      // batches on libuv's pool are the native add-on's alone; without the
      // latter, files are read in JavaScript.
      for (const own of EXTRA_ADDON.filter((r) => r.nativeOnly).map((r) => r.name)) delete native[own];
      assert.deepEqual(shapeOf(backend.load(name)), shapeOf(native));
    });
  }

  it('each load gives new objects, as each environment gets its own', () => {
    const [a, b] = [backend.load('xxhash'), backend.load('xxhash')];
    assert.notEqual(a, b);
    assert.notEqual(a.Xxh32, b.Xxh32);
    assert.notEqual(a.xxh3, b.xxh3);
    assert.equal(a.xxh32('abc'), b.xxh32('abc'));
  });
});

// What only the backend does: grow its memory for a secret longer than the
// room it keeps, then carry on with views of the grown memory.
describe('the WebAssembly backend with secrets longer than its room for one', () => {
  it('hashes as the native add-on does, before and after its memory grows', () => {
    const native = require(nativeFile('xxhash'));
    const wasm = backend.load('xxhash');
    const crypto = require('node:crypto');
    const input = crypto.randomBytes(3 * 65536 + 5);
    const h = wasm.xxh3.Xxh3.withSeed(9n).update(input.subarray(0, 1000));
    const other = wasm.xxh3.Xxh3.withSeed(4n).update(input.subarray(0, 7));
    for (const size of [136, 5000, 70_000, 1_000_000]) {
      const secret = crypto.randomBytes(size);
      for (const x of [input.subarray(0, 200), input, input.toString('latin1')]) {
        const what = `${size}-byte secret, ${typeof x === 'string' ? 'a string' : 'bytes'} of length ${x.length}`;
        expectRow(`xxh64WithSecret, ${what}`, attempt(() => wasm.xxh3.xxh64WithSecret(x, secret)), native.xxh3.xxh64WithSecret(x, secret));
        expectRow(`xxh128WithSecret, ${what}`, attempt(() => wasm.xxh3.xxh128WithSecret(x, secret)), native.xxh3.xxh128WithSecret(x, secret));
      }
    }
    // Hashers made before the memory grew go on where they were, taking
    // turns with the one working state.
    h.update(input.subarray(1000, 5000));
    other.update(input.subarray(7));
    expectRow('Xxh3.withSeed(9n) made before the memory grew', attempt(() => h.update(input.subarray(5000)).digest()), native.xxh3.xxh64(input, 9n));
    expectRow('Xxh3.withSeed(4n) made before the memory grew', attempt(() => other.digest()), native.xxh3.xxh64(input, 4n));
  });
});

// A string longer than the input region is encoded a piece at a time (a
// region's worth of UTF-16 units while they fit, then a third of that, which
// always fits): a surrogate pair across a piece's edge must stay one
// character, and a lone one stay lone.
describe('the WebAssembly backend with strings longer than its input region', () => {
  it('hashes each as its UTF-8 bytes, whatever character sits at a piece edge', () => {
    const native = require(nativeFile('xxhash'));
    const wasm = backend.load('xxhash');
    const PIECE = Math.floor(65536 / 3);
    const cases = [];
    for (const [kind, char] of [['astral', '\u{1F600}'], ['three-byte', '\u20ac'], ['lone high surrogate', '\uD800'], ['lone low surrogate', '\uDC00']]) {
      // ASCII before it: pieces of 65536 units; three-byte text: of a third.
      for (const edge of [65536, 2 * 65536]) cases.push([kind, char, 'x', edge]);
      for (const edge of [PIECE, 2 * PIECE, 4 * PIECE]) cases.push([kind, char, '\u20ac', edge]);
    }
    for (const [kind, char, fill, edge] of cases) {
      for (const shift of [-2, -1, 0, 1]) {
        const head = fill.repeat(edge + shift);
        const text = `${head}${char}${'y'.repeat(70_000)}${char}`;
        const what = `${kind} after ${edge + shift} units of ${fill === 'x' ? 'ASCII' : 'three-byte text'}, ${text.length} in all`;
        const bytes = Buffer.from(text, 'utf8');
        expectRow(`xxh3.xxh64, ${what}`, attempt(() => wasm.xxh3.xxh64(text)), native.xxh3.xxh64(bytes));
        expectRow(`xxh32, ${what}`, attempt(() => wasm.xxh32(text)), native.xxh32(bytes));
        expectRow(`Xxh64 update, ${what}`, attempt(() => new wasm.Xxh64(5n).update(text).digest()), native.xxh64(bytes, 5n));
      }
    }
  });
});

// xxhash-napi/extra says which backend runs; the variable forces either, and
// a native add-on that cannot load gives way to the WebAssembly build.
describe('the backend the package loads', () => {
  const { runNode, ROOT } = require('./helpers/child');
  const os = require('node:os');
  // What each call gave, as outcome.js describes it: a result of the wrong
  // kind is then the row's failure, not the child's crash.
  const report = `const x = require(${JSON.stringify(path.join(ROOT, 'extra.js'))});
    const m = require(${JSON.stringify(ROOT)});
    const { outcome } = require(${JSON.stringify(path.join(ROOT, 'test', 'helpers', 'outcome.js'))});
    console.log(JSON.stringify([x.backend, outcome(() => m.xxh32('abc')), outcome(() => x.Xxh128.withSeed().update('abc').digest())]));`;
  const cases = [
    ['native, by default where the add-on loads', { XXHASH_NAPI_BACKEND: undefined }, [], 'native'],
    ['native, when forced', { XXHASH_NAPI_BACKEND: 'native' }, [], 'native'],
    ['wasm, when forced', { XXHASH_NAPI_BACKEND: 'wasm' }, [], 'wasm'],
    ['wasm, where add-ons are disabled', { XXHASH_NAPI_BACKEND: undefined }, ['--no-addons'], 'wasm'],
  ];
  for (const [name, env, args, expected] of cases) {
    it(name, () => {
      const r = runNode({ args, code: report, env });
      assert.equal(r.status, 0, r.tail);
      const [backend, xxh32, xxh128] = JSON.parse(r.stdout);
      expectRow(`${name}: extra's backend`, backend, expected);
      expectOutcome(`${name}: xxh32('abc')`, xxh32, { returned: described(0x32d153ff) });
      expectOutcome(`${name}: Xxh128 digest of 'abc'`, xxh128, { returned: described(0x06b05ab6733a618578af5f94892f3950n) });
    });
  }

  it('forced to native where add-ons are disabled, throws the native error', () => {
    const r = runNode({ args: ['--no-addons'], code: report, env: { XXHASH_NAPI_BACKEND: 'native' } });
    assert.equal(r.status, 1);
    assert.match(r.stderr, /native add-ons are disabled in this process/);
  });

  it('forced to wasm where the package has no WebAssembly build, says so', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-nowasm-'));
    try {
      for (const f of ['package.json', 'index.js', 'extra.js']) fs.copyFileSync(path.join(ROOT, f), path.join(dir, f));
      for (const d of ['lib', 'wasm']) fs.cpSync(path.join(ROOT, d), path.join(dir, d), { recursive: true });
      const r = runNode({ code: 'require("./index.js")', cwd: dir, env: { XXHASH_NAPI_BACKEND: 'wasm' } });
      assert.equal(r.status, 1);
      assert.match(r.stderr, /XXHASH_NAPI_BACKEND is wasm, but this package has no WebAssembly build/);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

// What the WebAssembly backend gives of the extra add-on's own functions:
// hash()'s forms, written from the backend's hashes, and the crypto-style
// hashers (wasm/hasher.js), whose saved states are the native add-on's.
describe('xxhash-napi/extra on either backend', () => {
  const { runNode, ROOT } = require('./helpers/child');
  const code = `const x = require(${JSON.stringify(path.join(ROOT, 'extra.js'))});
    const secret = Buffer.alloc(192, 7);
    const out = {};
    for (const [algorithm, bits, options] of [['xxh32', 32, { seed: 5 }], ['xxh64', 64, { seed: 5n }], ['xxh3', 64, { seed: 5n }],
      ['xxh3', 64, { secret }], ['xxh128', 128, { seed: 5n }], ['xxh128', 128, { secret }]]) {
      const key = algorithm + (options.secret ? '+secret' : '');
      const bytes = x.toBuffer(x.hash('abc', algorithm, options), bits);
      out[key] = ['hex', 'base64', 'base64url'].every((e) => x.hash('abc', algorithm, { ...options, encoding: e }) === bytes.toString(e)) &&
        x.hash('abc', algorithm, { ...options, encoding: 'buffer' }).equals(bytes) && bytes.toString('hex');
    }
    const created = x.createHash('xxh64').update('abc').digest('hex');
    out.saved = x.createHash('xxh128', { secret }).update('abc'.repeat(100)).save().toString('hex');
    console.log(JSON.stringify({ backend: x.backend, out, created }));`;
  const results = {};
  for (const forced of ['native', 'wasm']) {
    it(`${forced}: hash() in every form agrees with the hash; createHash hashes and saves`, () => {
      const r = runNode({ code, env: { XXHASH_NAPI_BACKEND: forced } });
      assert.equal(r.status, 0, r.tail);
      const got = JSON.parse(r.stdout);
      assert.equal(got.backend, forced);
      for (const [key, hex] of Object.entries(got.out)) assert.equal(typeof hex, 'string', key);
      assert.equal(got.created, '44bc2cf5ad770999');
      results[forced] = got.out;
      if (results.native && results.wasm) assert.deepEqual(results.wasm, results.native);
    });
  }
});
