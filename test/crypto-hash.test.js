'use strict';

// xxhash-napi/extra's crypto-style hashers against node:crypto itself: the
// same sequences of calls run on a crypto Hash and on ours must have the same
// shape (what is returned, which error class, code and message); and on
// ours, every value against libxxhash (the fixture) or xxhsum. Also the
// one-shot hash() in each output form, and a hasher as a stream.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Readable, Transform } = require('node:stream');
const { pipeline } = require('node:stream/promises');

const extra = require('../extra');
const vec = require('./helpers/vectors');
const reference = require('./helpers/xxhsum');
const { attempt, expectRow, show } = require('./helpers/rows');

const { createHash, hash, Xxh32Hash, Xxh64Hash, Xxh3Hash, Xxh128Hash } = extra;

// The fixture's keys and the digest's width, per algorithm; the secret is
// the fixture's of 192 bytes.
const ALGORITHMS = [
  { name: 'xxh32', Class: Xxh32Hash, bits: 32, key: 'xxh32', seeds: vec.seeds32, xxhsum: 0 },
  { name: 'xxh64', Class: Xxh64Hash, bits: 64, key: 'xxh64', seeds: vec.seeds64, xxhsum: 1 },
  { name: 'xxh3', Class: Xxh3Hash, bits: 64, key: 'xxh3_64', seeds: vec.seeds64, secretKey: 'xxh3_64_secret', xxhsum: 3 },
  { name: 'xxh128', Class: Xxh128Hash, bits: 128, key: 'xxh3_128', seeds: vec.seeds64, secretKey: 'xxh3_128_secret', xxhsum: 2 },
];
const SECRET_INDEX = vec.secretSizes.indexOf(192);
const SECRET = vec.secretBytes(192);
const hexOf = (value, bits) => value.toString(16).padStart(bits / 4, '0');
// A digest's hex, once it is a Buffer; anything else as it is, to be shown
// as what the row got.
const hexOfBuffer = (b) => (Buffer.isBuffer(b) ? b.toString('hex') : b);

// --- the same calls on crypto's Hash and on ours -----------------------------

// What one step gave, in a form both hashes share: digests differ in length
// and value, so only their kind is kept.
function shapeOf(run, hasher) {
  try {
    const r = run();
    if (r === hasher) return 'this';
    if (Buffer.isBuffer(r)) return 'Buffer';
    if (r instanceof Transform) return `another hasher${r === hasher ? '' : ' (new)'}`;
    return typeof r;
  } catch (error) {
    return { threw: error.constructor.name, name: error.name, code: error.code, message: error.message,
      toString: String(error), stackHead: error.stack.split('\n')[0] };
  }
}

function runSteps(make, steps) {
  const h = make();
  return steps.map((step) => shapeOf(() => step(h), h));
}

const INPUTS = [
  ['a string', (h) => h.update('abc')],
  ...['hex', 'HEX', 'base64', 'base64url', 'latin1', 'binary', 'ascii', 'ucs2', 'utf16le', 'utf8', 'utf-8', 'bogus', 'buffer']
    .map((e) => [`a string in ${e}`, (h) => h.update('6162', e)]),
  ['an odd hex string', (h) => h.update('abc', 'hex')],
  ['a non-string encoding', (h) => h.update('abc', 5)],
  ['a Buffer', (h) => h.update(Buffer.from('abc'))],
  ['a Uint8Array', (h) => h.update(new Uint8Array([1, 2, 3]))],
  ['a Uint16Array', (h) => h.update(new Uint16Array([1, 2, 3]))],
  ['a Float64Array', (h) => h.update(new Float64Array([1.5]))],
  ['a BigUint64Array', (h) => h.update(new BigUint64Array([1n]))],
  ['a DataView', (h) => h.update(new DataView(new ArrayBuffer(8), 2, 3))],
  ['an empty Uint8ClampedArray', (h) => h.update(new Uint8ClampedArray(0))],
  ...[1, undefined, null, {}, [1], new ArrayBuffer(2), 12n, Symbol('s'), () => 1, true, 'x'.repeat(40).length]
    .map((v) => [`${typeof v === 'symbol' ? 'a symbol' : Object.prototype.toString.call(v)} as data`, (h) => h.update(v)]),
];
const DIGESTS = [undefined, null, '', 0, 'hex', 'HEX', 'base64', 'base64url', 'latin1', 'binary', 'buffer', 'utf8', 'ascii',
  'ucs2', 'utf16le', 'bogus', 123, { toString: () => 'hex' }];

describe('the same calls on node:crypto and on createHash', () => {
  const makers = ALGORITHMS.map((a) => [a.name, () => createHash(a.name)]);
  const model = () => crypto.createHash('sha256');
  const sequences = [
    ...INPUTS.map(([what, step]) => [`update with ${what}, then digest`, [step, (h) => h.digest('hex')]]),
    ...DIGESTS.map((e) => [`digest(${typeof e === 'object' && e ? 'an object' : JSON.stringify(e)})`, [(h) => h.digest(e)]]),
    ['digest(Symbol()) throws before finalising', [(h) => h.digest(Symbol('x')), (h) => h.digest()]],
    ['update, digest, then each call again', [(h) => h.update('a'), (h) => h.digest(), (h) => h.update('b'),
      (h) => h.update(1), (h) => h.digest(), (h) => h.digest('hex'), (h) => h.copy()]],
    ['copy before digest', [(h) => h.update('a'), (h) => h.copy(), (h) => h.copy().digest(), (h) => h.digest()]],
    ['chained updates', [(h) => h.update('a').update(Buffer.from('b')).update('63', 'hex')]],
    ['a stream', [(h) => h.write('abc'), (h) => h.end(), (h) => h.read()]],
    ['a stream with an encoding', [(h) => h.write('616263', 'hex'), (h) => h.end(), (h) => h.read()]],
    ['a stream, then digest', [(h) => h.end('abc'), (h) => h.read(), (h) => h.digest()]],
  ];
  for (const [name, make] of makers) {
    it(`${name}: every sequence has crypto's shape`, () => {
      for (const [what, steps] of sequences) {
        expectRow(`${name}: ${what}`, runSteps(make, steps), runSteps(model, steps), ([i, ...keys]) => `step ${i + 1}${keys.map((k) => `.${k}`).join('')}`);
      }
    });
  }

  it('createHash refuses a non-string or unknown algorithm as crypto does', () => {
    for (const algorithm of [1, undefined, null, {}, 'md5', 'XXH64', 'constructor', '__proto__']) {
      const mine = shapeOf(() => createHash(algorithm));
      const theirs = shapeOf(() => crypto.createHash(typeof algorithm === 'string' ? 'no-such-digest' : algorithm));
      expectRow(`createHash(${show(algorithm)})`, mine, theirs);
    }
  });

  it('outputLength: only the digest\'s own size, as crypto takes it for a hash that is not extendable', () => {
    for (const a of ALGORITHMS) {
      const size = a.bits / 8;
      for (const [mine, theirs] of [[size, 32], [size + 1, 33], ['x', 'x'], [null, null], [-1, -1], [1.5, 1.5], [2 ** 32, 2 ** 32]]) {
        const ours = shapeOf(() => createHash(a.name, { outputLength: mine }).digest());
        const model = shapeOf(() => crypto.createHash('sha256', { outputLength: theirs }).digest());
        expectRow(`${a.name} outputLength ${show(mine)}`, ours, model);
      }
    }
  });

  it('is a stream.Transform with crypto\'s methods, and each class is its algorithm\'s', () => {
    for (const a of ALGORITHMS) {
      const h = createHash(a.name);
      assert.ok(h instanceof Transform);
      assert.ok(h instanceof a.Class);
      expectRow(`createHash('${a.name}').algorithm`, h.algorithm, a.name);
      assert.ok(new a.Class() instanceof Transform);
      assert.ok(h.copy() instanceof a.Class);
      for (const method of ['update', 'digest', 'copy']) assert.equal(typeof h[method], 'function');
    }
  });
});

// --- values ------------------------------------------------------------------

// Lengths around every buffer and stripe edge of the four algorithms.
const LENGTHS = [0, 1, 3, 4, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 240, 241, 255, 256, 257, 1023, 1024, 1025,
  4096, 65539];

// Feeds `bytes` to `h` in pieces of the given sizes, cycling.
function feed(h, bytes, pieces) {
  for (let at = 0, i = 0; at < bytes.length; i++) {
    const n = Math.max(1, pieces[i % pieces.length]);
    h.update(bytes.subarray(at, at + n));
    at += n;
  }
  return h;
}

describe('values against libxxhash', () => {
  for (const a of ALGORITHMS) {
    it(`${a.name}: every seed${a.secretKey ? ' and the secret' : ''}, whole and in pieces, in every form`, () => {
      for (const len of LENGTHS) {
        const bytes = vec.inputBytes(len);
        const expected = vec.lengthCase(len);
        const options = a.seeds.map((seed, i) => [{ seed }, expected[a.key][i]]);
        if (a.secretKey) options.push([{ secret: SECRET }, expected[a.secretKey][SECRET_INDEX]]);
        for (const [option, value] of options) {
          const hex = hexOf(value, a.bits);
          const where = `${a.name} ${len} B ${JSON.stringify(option, (k, v) => (typeof v === 'bigint' ? `${v}n` : k === 'secret' ? 'secret' : v))}`;
          expectRow(`${where}, digest('hex')`, attempt(() => createHash(a.name, option).update(bytes).digest('hex')), hex);
          expectRow(`${where}, in pieces, digest('hex')`, attempt(() => feed(new a.Class(option), bytes, [1, 7, 64, 300, 5000]).digest('hex')), hex);
          const digest = attempt(() => createHash(a.name, option).update(bytes).digest());
          assert.ok(Buffer.isBuffer(digest), `${where}, digest(): expected a Buffer, got ${show(digest)}`);
          expectRow(`${where}, digest() as hex`, digest.toString('hex'), hex);
          expectRow(`${where}, hash() hex`, attempt(() => hash(bytes, a.name, { ...option, encoding: 'hex' })), hex);
          expectRow(`${where}, hash() base64`, attempt(() => hash(bytes, a.name, { ...option, encoding: 'base64' })), digest.toString('base64'));
          expectRow(`${where}, hash() base64url`, attempt(() => hash(bytes, a.name, { ...option, encoding: 'base64url' })),
            digest.toString('base64url'));
          expectRow(`${where}, hash() buffer`, attempt(() => hash(bytes, a.name, { ...option, encoding: 'buffer' })), digest);
          expectRow(`${where}, hash() as today`, attempt(() => hash(bytes, a.name, option)), value);
        }
      }
    });
  }

  it('seed 0 and the input\'s string forms agree with xxhsum', async () => {
    const text = 'crypto-style \u00e9\u4e2d\ud83d\ude00 hasher';
    for (const a of ALGORITHMS) {
      const expected = hexOf(await reference.xxhsumHash(a.xxhsum, Buffer.from(text)), a.bits);
      expectRow(`${a.name}, update(text)`, attempt(() => createHash(a.name).update(text).digest('hex')), expected);
      expectRow(`${a.name}, hash(text) hex`, attempt(() => hash(text, a.name, { encoding: 'hex' })), expected);
      for (const encoding of ['hex', 'base64', 'base64url', 'latin1', 'ucs2']) {
        const bytes = Buffer.from(text, 'utf8');
        const asText = encoding === 'latin1' ? bytes.toString('latin1') : encoding === 'ucs2' ? null : bytes.toString(encoding);
        if (asText === null) continue;
        expectRow(`${a.name}, update(text in ${encoding}, '${encoding}')`, attempt(() => createHash(a.name).update(asText, encoding).digest('hex')), expected);
      }
      const ucs2 = Buffer.from(text, 'utf16le');
      expectRow(`${a.name}, update(text, 'utf16le')`, attempt(() => createHash(a.name).update(text, 'utf16le').digest('hex')),
        hexOf(await reference.xxhsumHash(a.xxhsum, ucs2), a.bits));
    }
  });

  it('a view is hashed as the bytes it spans, whatever its element type', () => {
    const backing = vec.inputBytes(64);
    const bytes = backing.subarray(8, 40);
    for (const a of ALGORITHMS) {
      const expected = createHash(a.name).update(Buffer.from(bytes)).digest('hex');
      for (const View of [Uint16Array, Int32Array, Float64Array, BigInt64Array, DataView, Uint8ClampedArray]) {
        const size = View.BYTES_PER_ELEMENT || 1;
        const view = new View(backing.buffer, 8, 32 / size);
        expectRow(`${a.name} ${View.name}`, attempt(() => createHash(a.name).update(view).digest('hex')), expected);
      }
    }
  });

  it('copy() is independent: the copy and the original go on apart', () => {
    for (const a of ALGORITHMS) {
      const bytes = vec.inputBytes(4096);
      const options = a.secretKey ? { secret: SECRET } : { seed: a.seeds[2] };
      const h = createHash(a.name, options).update(bytes.subarray(0, 1000));
      const c = h.copy();
      h.update(bytes.subarray(1000));
      expectRow(`${a.name}, the copy at 1000 bytes`, attempt(() => c.digest('hex')), createHash(a.name, options).update(bytes.subarray(0, 1000)).digest('hex'));
      expectRow(`${a.name}, the original at 4096 bytes`, attempt(() => h.digest('hex')), createHash(a.name, options).update(bytes).digest('hex'));
    }
  });
});

// --- options -----------------------------------------------------------------

describe('options', () => {
  const refused = (fn) => {
    try {
      fn();
    } catch (error) {
      return [error.constructor.name, error.code];
    }
    return 'not refused';
  };
  it('a seed of the wrong type or range, a secret where none is taken, or both, are refused', () => {
    const cases = [
      ['xxh32', { seed: 1n }, ['TypeError', 'ERR_INVALID_ARG_TYPE']],
      ['xxh32', { seed: -1 }, ['RangeError', 'ERR_OUT_OF_RANGE']],
      ['xxh32', { seed: 2 ** 32 }, ['RangeError', 'ERR_OUT_OF_RANGE']],
      ['xxh32', { seed: 1.5 }, ['RangeError', 'ERR_OUT_OF_RANGE']],
      ['xxh64', { seed: 1 }, ['TypeError', 'ERR_INVALID_ARG_TYPE']],
      ['xxh64', { seed: -1n }, ['RangeError', 'ERR_OUT_OF_RANGE']],
      ['xxh3', { seed: 1n << 64n }, ['RangeError', 'ERR_OUT_OF_RANGE']],
      ['xxh64', { secret: SECRET }, ['TypeError', 'ERR_INVALID_ARG_VALUE']],
      ['xxh3', { secret: SECRET, seed: 1n }, ['TypeError', 'ERR_INCOMPATIBLE_OPTION_PAIR']],
      ['xxh128', { secret: SECRET.subarray(1) }, ['RangeError', 'ERR_OUT_OF_RANGE']],
      ['xxh128', { secret: 'x'.repeat(192) }, ['TypeError', 'ERR_INVALID_ARG_TYPE']],
    ];
    for (const [name, options, expected] of cases) {
      expectRow(`createHash('${name}', ${show(options)})`, refused(() => createHash(name, options)), expected);
    }
  });
  it('stream options go to the stream, as crypto\'s do, and a non-object is none', () => {
    const h = createHash('xxh64', { seed: 5n, highWaterMark: 3 });
    expectRow('writableHighWaterMark of { seed: 5n, highWaterMark: 3 }', h.writableHighWaterMark, 3);
    expectRow("xxh64 { seed: 5n, highWaterMark: 3 }, digest('hex')", attempt(() => h.update('a').digest('hex')),
      createHash('xxh64', { seed: 5n }).update('a').digest('hex'));
    expectRow("xxh64 with options 5, digest('hex')", attempt(() => createHash('xxh64', 5).update('a').digest('hex')),
      createHash('xxh64').update('a').digest('hex'));
  });
  it('hash() refuses what it cannot do with Node\'s codes', () => {
    const cases = [
      [['abc', 'md5'], ['TypeError', 'ERR_INVALID_ARG_VALUE']],
      [['abc', 5], ['TypeError', 'ERR_INVALID_ARG_TYPE']],
      [['abc', 'xxh3', 'hex'], ['TypeError', 'ERR_INVALID_ARG_TYPE']],
      [['abc', 'xxh3', { encoding: 'HEX' }], ['TypeError', 'ERR_INVALID_ARG_VALUE']],
      [['abc', 'xxh3', { encodng: 'hex' }], ['TypeError', 'ERR_INVALID_ARG_VALUE']],
      [['abc', 'xxh3', { seed: 1, encoding: 'hex' }], ['TypeError', 'ERR_INVALID_ARG_TYPE']],
      [['abc', 'xxh64', { secret: SECRET }], ['TypeError', 'ERR_INVALID_ARG_VALUE']],
      [['abc', 'xxh3', { secret: SECRET, seed: 1n }], ['TypeError', 'ERR_INCOMPATIBLE_OPTION_PAIR']],
    ];
    for (const [args, expected] of cases) expectRow(`hash(${args.map(show).join(', ')})`, refused(() => hash(...args)), expected);
    // The input is the module's own one-shot input, with its own errors.
    expectRow("hash(42, 'xxh3', { encoding: 'hex' }), the error's class", refused(() => hash(42, 'xxh3', { encoding: 'hex' }))[0], 'Error');
  });
});

// --- streams -----------------------------------------------------------------

describe('as a stream', () => {
  it('pipeline(fs.createReadStream(f), createHash(\'xxh128\')) gives the hex xxhsum -H2 prints', async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-crypto-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const file = path.join(dir, 'data.bin');
    fs.writeFileSync(file, vec.inputBytes(3 * 1024 * 1024 + 17));
    const r = await reference.xxhsum(['-H2', file]);
    assert.equal(r.status, 0, r.stderr.toString());
    const expected = /\b[0-9a-f]{32}\b/.exec(r.stdout.toString())[0];
    const h = createHash('xxh128');
    await pipeline(fs.createReadStream(file, { highWaterMark: 100_000 }), h);
    expectRow("pipeline into createHash('xxh128'), read()", hexOfBuffer(attempt(() => h.read())), expected);
  });
  it('strings written with an encoding are read in it, and the digest is what is read', async () => {
    const h = createHash('xxh3', { seed: 7n });
    await pipeline(Readable.from(['6162', '63'].map((s) => Buffer.from(s))), h);
    expectRow("pipeline of '6162', '63' as Buffers into xxh3 seed 7n, read()", hexOfBuffer(attempt(() => h.read())),
      hash('6162' + '63', 'xxh3', { seed: 7n, encoding: 'hex' }));
    const w = createHash('xxh64');
    w.write('616263', 'hex');
    w.end();
    expectRow("write('616263', 'hex') into xxh64, read()", hexOfBuffer(attempt(() => w.read())), hash('abc', 'xxh64', { encoding: 'hex' }));
  });
});
