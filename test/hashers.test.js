'use strict';

// Streaming classes: Xxh32, Xxh64 and xxh3.Xxh3, and Xxh128 of
// xxhash-napi/extra, which is shaped as Xxh3 and shares its tables.
//
// Expected values come from libxxhash: test/fixtures/vectors.json (written by
// test/reference/refgen.c for each seed and secret it lists) and the xxhsum
// CLI for unseeded text streams. Where a stream is compared with a
// one-shot function instead, the one-shots are pinned to libxxhash in
// oneshot.test.js. Calls that could bring the process down (foreign receivers,
// factories on odd `this`, workers, GC pressure) run in child processes.

const { describe, it, before } = require('node:test');
const assert = require('node:assert/strict');

const m = require('..');
const vec = require('./helpers/vectors');
const { assertCleanExit, childTable, lastJson, runNode, ROOT } = require('./helpers/child');
const { noResizableBuffers } = require('./helpers/runtime');
const { INPUT_STRING_FIRST } = require('./helpers/messages');
const { xxhsumHash } = require('./helpers/xxhsum');
const { attempt, expectKind, expectOutcome, expectRow, show, showOutcome } = require('./helpers/rows');

const { Xxh32, Xxh64 } = m;
const { Xxh3 } = m.xxh3;
const { Xxh128 } = require('../extra');

const SECRET = vec.secretBytes(192);
const SECRET_INDEX = vec.secretSizes.indexOf(192);
const FIXTURE_LENGTHS = vec.fixture.lengths.map((e) => e.len);
// Lengths that pieces as small as one byte can still walk through quickly.
const SHORT_LENGTHS = FIXTURE_LENGTHS.filter((len) => len <= 4096);
const LONG_LENGTHS = FIXTURE_LENGTHS.filter((len) => len > 4096);

const hex = (v) => `0x${v.toString(16)}`;
const unwrapMessage = (brand) => `Failed to unwrap exclusive reference of \`${brand}\` type from napi value`;

// One stream per seed (and the 192-byte secret) the fixture has values for.
// `want` picks this stream's value out of a fixture case; `oneShot` is the
// matching one-shot function, for inputs the fixture does not hold;
// `resetArgs` restart the stream with its own seed.
const STREAMS = [
  ...vec.seeds32.map((seed, i) => ({
    label: `Xxh32 seed ${hex(seed)}`,
    family: 'xxh32',
    make: () => new Xxh32(seed),
    resetArgs: [seed],
    want: (c) => c.xxh32[i],
    oneShot: (bytes) => m.xxh32(bytes, seed),
  })),
  ...vec.seeds64.map((seed, i) => ({
    label: `Xxh64 seed ${hex(seed)}`,
    family: 'xxh64',
    make: () => new Xxh64(seed),
    resetArgs: [seed],
    want: (c) => c.xxh64[i],
    oneShot: (bytes) => m.xxh64(bytes, seed),
  })),
  ...vec.seeds64.map((seed, i) => ({
    label: `Xxh3.withSeed(${hex(seed)}n)`,
    family: 'xxh3',
    make: () => Xxh3.withSeed(seed),
    resetArgs: [],
    want: (c) => c.xxh3_64[i],
    oneShot: (bytes) => m.xxh3.xxh64(bytes, seed),
  })),
  {
    label: 'Xxh3.withSecret(192-byte secret)',
    family: 'xxh3',
    make: () => Xxh3.withSecret(SECRET),
    resetArgs: [],
    want: (c) => c.xxh3_64_secret[SECRET_INDEX],
    oneShot: (bytes) => m.xxh3.xxh64WithSecret(bytes, SECRET),
  },
  ...vec.seeds64.map((seed, i) => ({
    label: `Xxh128.withSeed(${hex(seed)}n)`,
    family: 'xxh128',
    make: () => Xxh128.withSeed(seed),
    resetArgs: [],
    want: (c) => c.xxh3_128[i],
    oneShot: (bytes) => m.xxh3.xxh128(bytes, seed),
  })),
  {
    label: 'Xxh128.withSecret(192-byte secret)',
    family: 'xxh128',
    make: () => Xxh128.withSecret(SECRET),
    resetArgs: [],
    want: (c) => c.xxh3_128_secret[SECRET_INDEX],
    oneShot: (bytes) => m.xxh3.xxh128WithSecret(bytes, SECRET),
  },
];
// The classes made by factories, which share their rules.
const FACTORY_FAMILIES = ['xxh3', 'xxh128'];
const WIDTH = { xxh32: 32, xxh64: 64, xxh3: 64, xxh128: 128 };

// One stream of each class, for checks that are about the class, not the seed.
const ONE_PER_CLASS = [STREAMS.find((s) => s.family === 'xxh32'), STREAMS.find((s) => s.family === 'xxh64'),
  STREAMS.find((s) => s.family === 'xxh3'), STREAMS.find((s) => s.label.startsWith('Xxh3.withSecret')),
  STREAMS.find((s) => s.family === 'xxh128'), STREAMS[STREAMS.length - 1]];

const fixtureValue = (stream, len) => stream.want(vec.lengthCase(len));

// Feeds `bytes` as consecutive views of the given sizes, cycling through them.
function feed(hasher, bytes, sizes) {
  for (let off = 0, i = 0; off < bytes.length; i++) {
    const n = sizes[i % sizes.length];
    assert.equal(hasher.update(bytes.subarray(off, off + n)), hasher, 'update returns this');
    off += n;
  }
  return hasher;
}

function assertPlainError(fn, code, message) {
  assert.throws(fn, (e) => {
    assert.equal(Object.getPrototypeOf(e), Error.prototype, `plain Error, got ${e && e.constructor && e.constructor.name}`);
    assert.equal(e.code, code);
    assert.equal(e.message, message);
    return true;
  });
}

const bytesOf = (piece) => (typeof piece === 'string'
  ? Buffer.from(piece, 'utf8')
  : Buffer.from(piece.buffer, piece.byteOffset, piece.byteLength));


function threw(o, { plain = true, ctor, code, message }) {
  assert.ok(o.threw, `expected a throw, got ${showOutcome(o)}`);
  if (plain) assert.equal(o.threw.plainError, true, `expected a plain Error, got ${o.threw.ctor}`);
  if (ctor !== undefined) assert.equal(o.threw.ctor, ctor);
  if (code !== undefined) assert.equal(o.threw.code, code);
  if (message !== undefined) assert.equal(o.threw.message, message);
}

function returnedJson(o) {
  assert.ok(o.returned, `expected a result, got ${showOutcome(o)}`);
  assert.equal(o.returned.type, 'string', `expected a JSON string, got ${showOutcome(o)}`);
  return JSON.parse(o.returned.value);
}

// --- values against libxxhash ----------------------------------------------

describe('streams digest as libxxhash hashes the whole input', () => {
  const PIECES = [1, 15, 16, 17, 31, 32, 33, 255, 256, 257];
  const IRREGULAR = [1, 3, 64, 255, 1000, 4093, 65537, 7];

  for (const stream of STREAMS) {
    describe(stream.label, () => {
      it('in a single update, at every fixture length', () => {
        for (const len of FIXTURE_LENGTHS) {
          const h = stream.make().update(vec.inputBytes(len));
          expectRow(`${stream.label}, length ${len}`, attempt(() => h.digest()), fixtureValue(stream, len));
        }
      });

      for (const size of PIECES) {
        it(`in ${size}-byte pieces, at every fixture length up to 4096`, () => {
          for (const len of SHORT_LENGTHS) {
            const h = feed(stream.make(), vec.inputBytes(len), [size]);
            expectRow(`${stream.label}, ${size}-byte pieces, length ${len}`, attempt(() => h.digest()), fixtureValue(stream, len));
          }
        });
      }

      it(`in irregular pieces (${IRREGULAR.join(', ')}) over ${LONG_LENGTHS.join(', ')} bytes`, () => {
        for (const len of LONG_LENGTHS) {
          const h = feed(stream.make(), vec.inputBytes(len), IRREGULAR);
          expectRow(`${stream.label}, irregular pieces, length ${len}`, attempt(() => h.digest()), fixtureValue(stream, len));
        }
      });

      // A digest taken mid-stream is the hash of the prefix, and the stream
      // goes on as if it had not been taken.
      it('digest after every step is the hash of the prefix so far', () => {
        const ends = [...FIXTURE_LENGTHS.filter((len) => len <= 260), 511, 512, 513, 1023, 1024, 1025, 4096];
        const bytes = vec.inputBytes(4096);
        const h = stream.make();
        let at = 0;
        for (const end of ends) {
          h.update(bytes.subarray(at, end));
          at = end;
          const d = h.digest();
          expectRow(`${stream.label}, prefix ${end}`, d, fixtureValue(stream, end));
          expectRow(`${stream.label}, second digest at ${end}`, attempt(() => h.digest()), d);
        }
      });
    });
  }

  // XXH3 switches from its short-input formula to striped accumulation after
  // 240 bytes, buffers 256 bytes, and consumes 1024-byte blocks.
  describe('XXH3 splits around 240, 256 and 1024 bytes', () => {
    const SPLITS = [
      [240], [239, 1], [1, 239], [120, 120], [16, 16, 16, 192], [240, 0],
      [241], [240, 1], [1, 240], [200, 41], [239, 2], [1, 1, 239],
      [256, 1], [255, 2], [257], [128, 128, 1], [1, 256],
      [512, 1], [256, 256, 1], [1024, 1], [1023, 2], [1, 1024], [1000, 25],
    ];
    for (const stream of STREAMS.filter((s) => FACTORY_FAMILIES.includes(s.family))) {
      it(`${stream.label}: ${SPLITS.map((s) => s.join('+')).join(', ')}`, () => {
        for (const split of SPLITS) {
          const total = split.reduce((a, b) => a + b, 0);
          const bytes = vec.inputBytes(total);
          const h = stream.make();
          let at = 0;
          for (const n of split) {
            h.update(bytes.subarray(at, at + n));
            at += n;
          }
          expectRow(`${stream.label}, split ${split.join("+")}`, attempt(() => h.digest()), fixtureValue(stream, total));
        }
      });
    }
  });

  // Lengths between the fixture's, around XXH3's 1024-byte blocks and the
  // 4 KiB string scratch, checked against the one-shot functions.
  it('equal their one-shot function at lengths the fixture lacks', () => {
    const lengths = [2047, 2048, 2049, 3071, 3072, 3073, 8191, 8192, 8193, 100003];
    for (const stream of STREAMS) {
      for (const len of lengths) {
        const bytes = vec.inputBytes(len);
        expectRow(`${stream.label}, length ${len}`, attempt(() => feed(stream.make(), bytes, [7, 250, 1024, 3]).digest()), stream.oneShot(bytes));
      }
    }
  });

  it('hashers of one class do not share state', () => {
    for (const family of ['xxh32', 'xxh64', 'xxh3', 'xxh128']) {
      const [a, b] = STREAMS.filter((s) => s.family === family).slice(-2);
      const bytes = vec.inputBytes(1025);
      const ha = a.make();
      const hb = b.make();
      for (let off = 0; off < bytes.length; off += 100) {
        ha.update(bytes.subarray(off, off + 100));
        hb.update(bytes.subarray(off, off + 37));
        hb.update(bytes.subarray(off + 37, off + 100));
      }
      expectRow(`${a.label}, length 1025`, attempt(() => ha.digest()), fixtureValue(a, 1025));
      expectRow(`${b.label}, length 1025`, attempt(() => hb.digest()), fixtureValue(b, 1025));
    }
  });
});

describe('text streams match xxhsum', () => {
  const lorem = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit. ';
  const CASES = [
    { name: 'ASCII words', pieces: ['The quick ', 'brown fox ', 'jumps over ', 'the lazy dog'] },
    { name: 'multi-byte characters', pieces: ['h\u00e9llo ', '\u65e5\u672c\u8a9e', ' \u{1F600}', ' \u00df\u0000'] },
    {
      name: 'strings and byte arrays interleaved',
      pieces: ['abc', Buffer.from('d\u00e9f'), new Uint8Array([0, 255, 128]), '', Buffer.alloc(0), 'ghi\u20ac'],
    },
    {
      name: 'a window into the middle of a larger buffer',
      pieces: ['<', Buffer.from('xxxxhello worldxxxx').subarray(4, 15), '>'],
    },
    // Each update is encoded on its own, so halves of a pair are two lone
    // surrogates, each U+FFFD: the same as Buffer.from on each piece.
    { name: 'a surrogate pair split across updates', pieces: ['a\uD83D', '\uDE00b'] },
    { name: 'strings past the 4 KiB inline scratch', pieces: ['\u00e9'.repeat(3000), lorem.repeat(200), '\u{1F600}'.repeat(2000)] },
    { name: 'many short updates', pieces: Array.from({ length: 3000 }, (_, i) => lorem.slice(0, i % lorem.length)) },
  ];
  const HASHERS = [
    { label: 'new Xxh32()', algo: 0, make: () => new Xxh32(), out: Number },
    { label: 'new Xxh64()', algo: 1, make: () => new Xxh64(), out: (v) => v },
    { label: 'Xxh3.withSeed()', algo: 3, make: () => Xxh3.withSeed(), out: (v) => v },
    { label: 'Xxh3.withSeed(0n)', algo: 3, make: () => Xxh3.withSeed(0n), out: (v) => v },
    // The default secret makes the unseeded hash.
    { label: 'Xxh3.withSecret(default secret)', algo: 3, make: () => Xxh3.withSecret(vec.kSecret()), out: (v) => v },
    { label: 'Xxh128.withSeed()', algo: 2, make: () => Xxh128.withSeed(), out: (v) => v },
    { label: 'Xxh128.withSecret(default secret)', algo: 2, make: () => Xxh128.withSecret(vec.kSecret()), out: (v) => v },
  ];

  const expected = new Map();
  before(async () => {
    for (const c of CASES) {
      const all = Buffer.concat(c.pieces.map(bytesOf));
      for (const algo of [0, 1, 2, 3]) expected.set(`${c.name}/${algo}`, await xxhsumHash(algo, all));
    }
  });

  for (const c of CASES) {
    for (const hasher of HASHERS) {
      it(`${c.name}: ${hasher.label}`, () => {
        const h = hasher.make();
        for (const piece of c.pieces) assert.equal(h.update(piece), h);
        expectRow(`${c.name}: ${hasher.label}`, attempt(() => h.digest()), hasher.out(expected.get(`${c.name}/${hasher.algo}`)));
      });
    }
  }
});

// --- inputs ------------------------------------------------------------------

describe('inputs', () => {
  const LEN = 100;
  // Each holds input bytes 0..99 in a different kind of container.
  const ACCEPTED = [
    ['a Uint8Array', () => vec.inputBytes(LEN)],
    ['a Buffer', () => Buffer.from(vec.inputBytes(LEN))],
    ['a Buffer slice out of the shared pool', () => {
      const b = Buffer.from(vec.inputBytes(LEN));
      assert.ok(b.byteOffset > 0 || b.buffer.byteLength > LEN, 'pooled');
      return b;
    }],
    ['a window at an odd offset of a larger array', () => {
      const big = new Uint8Array(LEN + 20).fill(0xee);
      big.set(vec.inputBytes(LEN), 13);
      return big.subarray(13, 13 + LEN);
    }],
    ['a Uint8Array over a SharedArrayBuffer', () => {
      const u = new Uint8Array(new SharedArrayBuffer(LEN));
      u.set(vec.inputBytes(LEN));
      return u;
    }],
    ['a length-tracking Uint8Array over a grown resizable ArrayBuffer', () => {
      const ab = new ArrayBuffer(10, { maxByteLength: 4 * LEN });
      const u = new Uint8Array(ab);
      ab.resize(LEN);
      u.set(vec.inputBytes(LEN));
      return u;
    }, { skip: noResizableBuffers }],
    ['an instance of a Uint8Array subclass', () => {
      class Bytes extends Uint8Array {}
      const u = new Bytes(LEN);
      u.set(vec.inputBytes(LEN));
      return u;
    }],
  ];
  for (const [name, make, options = {}] of ACCEPTED) {
    it(`${name} is hashed as its bytes`, options, () => {
      for (const stream of STREAMS) {
        expectRow(`${stream.label}, ${name}`, attempt(() => stream.make().update(make()).digest()), fixtureValue(stream, LEN));
      }
    });
  }

  const EMPTY = [
    ['an empty string', () => ''],
    ['an empty Buffer', () => Buffer.alloc(0)],
    ['an empty Uint8Array', () => new Uint8Array(0)],
    ['an empty window of a non-empty array', () => new Uint8Array(16).fill(9).subarray(8, 8)],
    ['a view of a detached buffer', () => {
      const u = new Uint8Array(16).fill(9);
      structuredClone(u.buffer, { transfer: [u.buffer] });
      assert.equal(u.length, 0);
      return u;
    }],
    ['an empty SharedArrayBuffer view', () => new Uint8Array(new SharedArrayBuffer(0))],
  ];
  it(`empty updates change nothing (${EMPTY.map(([n]) => n).join(', ')})`, () => {
    for (const stream of STREAMS) {
      const bytes = vec.inputBytes(1025);
      const h = stream.make();
      for (const [name, make] of EMPTY) {
        expectRow(`${stream.label}: ${name} on a fresh stream`, attempt(() => h.update(make()).digest()), fixtureValue(stream, 0));
      }
      for (let off = 0; off < bytes.length; off += 41) {
        const before = h.digest();
        for (const [name, make] of EMPTY) {
          h.update(make());
          expectRow(`${stream.label}: ${name} at ${off}`, attempt(() => h.digest()), before);
        }
        h.update(bytes.subarray(off, off + 41));
      }
      expectRow(`${stream.label}, length 1025`, attempt(() => h.digest()), fixtureValue(stream, 1025));
    }
  });

  it('a string is hashed as its UTF-8 bytes, lone surrogates as U+FFFD', () => {
    const texts = ['plain', 'caf\u00e9', '\u4e2d\u6587', '\u{1F600}\u{1F680}', 'a\uD800b', '\uDC00', 'x\uDE00\uD83D', '\0\0'];
    for (const stream of STREAMS) {
      const h = stream.make();
      for (const t of texts) h.update(t);
      expectRow(stream.label, attempt(() => h.digest()), stream.oneShot(Buffer.concat(texts.map(bytesOf))));
    }
  });

  // Up to 64 MiB of worst-case UTF-8 the string is encoded in one pass; past
  // it, its exact size is measured first.
  describe('strings on both sides of the 64 MiB worst-case encoding limit', () => {
    const limitUnits = (64 << 20) / 3;
    for (const units of [Math.floor(limitUnits), Math.floor(limitUnits) + 1]) {
      it(`${units} UTF-16 units of two-byte characters and ASCII`, () => {
        const s = `${'\u00e9'.repeat(units - 3)}abc`;
        const bytes = Buffer.from(s, 'utf8');
        for (const stream of ONE_PER_CLASS) {
          const viaString = stream.make().update('<').update(s).update('>').digest();
          const viaBytes = stream.make().update('<').update(bytes).update('>').digest();
          assert.equal(viaString, viaBytes, stream.label);
        }
      });
    }
  });

  const REJECTED = [
    ['a number', 1], ['a BigInt', 1n], ['a boolean', true], ['null', null], ['undefined', undefined],
    ['a plain object', {}], ['an array of bytes', [1, 2, 3]], ['an array-like', { length: 1, 0: 97 }],
    ['an ArrayBuffer', new ArrayBuffer(4)], ['a DataView', new DataView(new ArrayBuffer(4))],
    ['an Int8Array', new Int8Array(4)], ['a Uint8ClampedArray', new Uint8ClampedArray(4)],
    ['a Uint16Array', new Uint16Array(2)], ['a Float64Array', new Float64Array(1)],
    ['a BigUint64Array', new BigUint64Array(1)], ['a String object', new String('abc')],
    ['a symbol', Symbol('s')], ['a function', () => 'abc'],
  ];
  for (const [name, value] of REJECTED) {
    it(`${name} is refused, and the stream is unchanged`, () => {
      for (const stream of ONE_PER_CLASS) {
        const bytes = vec.inputBytes(513);
        const h = stream.make().update(bytes.subarray(0, 400));
        const before = h.digest();
        assertPlainError(() => h.update(value), 'InvalidArg', INPUT_STRING_FIRST);
        expectRow(`${stream.label}, after refusing ${name}`, attempt(() => h.digest()), before);
        expectRow(`${stream.label}, length 513 after refusing ${name}`, attempt(() => h.update(bytes.subarray(400)).digest()), fixtureValue(stream, 513));
      }
    });
  }

  it('update() with no argument is refused', () => {
    for (const stream of ONE_PER_CLASS) assertPlainError(() => stream.make().update(), 'InvalidArg', INPUT_STRING_FIRST);
  });

  it('the input bytes are left untouched', () => {
    for (const stream of ONE_PER_CLASS) {
      const bytes = vec.inputBytes(1025);
      const copy = bytes.slice();
      feed(stream.make(), bytes, [100]).digest();
      assert.deepEqual(bytes, copy, stream.label);
    }
  });
});

// --- digest, reset, seeds ------------------------------------------------------

describe('digest', () => {
  it('Xxh32 gives an integer number in [0, 2^32), Xxh64 and Xxh3 a BigInt in [0, 2^64), Xxh128 in [0, 2^128)', () => {
    for (const stream of STREAMS) {
      for (const len of [0, 3, 100, 1025]) {
        const d = attempt(() => stream.make().update(vec.inputBytes(len)).digest());
        if (stream.family === 'xxh32') {
          expectKind(`${stream.label}, length ${len}`, d, 'number');
          assert.ok(Number.isInteger(d) && d >= 0 && d < 2 ** 32, `${stream.label}, length ${len}: ${show(d)}`);
        } else {
          expectKind(`${stream.label}, length ${len}`, d, 'bigint');
          assert.ok(d >= 0n && d < 2n ** BigInt(WIDTH[stream.family]), `${stream.label}, length ${len}: ${show(d)}`);
        }
      }
    }
  });

  it('is idempotent, and update may go on after it', () => {
    for (const stream of STREAMS) {
      const bytes = vec.inputBytes(4096);
      const h = stream.make();
      const first = h.digest();
      expectRow(`${stream.label}, second digest of an empty stream`, attempt(() => h.digest()), first);
      h.update(bytes.subarray(0, 1000));
      const mid = [h.digest(), h.digest(), h.digest()];
      assert.deepEqual(mid, [mid[0], mid[0], mid[0]], stream.label);
      h.update(bytes.subarray(1000));
      expectRow(`${stream.label}, length 4096`, attempt(() => h.digest()), fixtureValue(stream, 4096));
      expectRow(`${stream.label}, length 4096, again`, attempt(() => h.digest()), fixtureValue(stream, 4096));
    }
  });

  it('ignores arguments', () => {
    for (const stream of ONE_PER_CLASS) {
      const h = stream.make().update(vec.inputBytes(100));
      expectRow(`${stream.label}, length 100, digest with arguments`, attempt(() => h.digest('x', 5n, {})), fixtureValue(stream, 100));
    }
  });
});

describe('seeds', () => {
  it('Xxh32: a missing, undefined or null seed is seed 0', () => {
    const bytes = vec.inputBytes(100);
    const want = vec.lengthCase(100).xxh32[vec.seeds32.indexOf(0)];
    for (const [label, make] of [['new Xxh32()', () => new Xxh32()], ['new Xxh32(undefined)', () => new Xxh32(undefined)], ['new Xxh32(null)', () => new Xxh32(null)]]) {
      expectRow(`${label}, length 100`, attempt(() => make().update(bytes).digest()), want);
    }
  });

  it('Xxh64, Xxh3.withSeed and Xxh128.withSeed: a missing, undefined or null seed is seed 0', () => {
    const bytes = vec.inputBytes(1025);
    const c = vec.lengthCase(1025);
    const at = vec.seeds64.indexOf(0n);
    for (const arg of [[], [undefined], [null]]) {
      expectRow(`Xxh64(${arg})`, attempt(() => new Xxh64(...arg).update(bytes).digest()), c.xxh64[at]);
      expectRow(`withSeed(${arg})`, attempt(() => Xxh3.withSeed(...arg).update(bytes).digest()), c.xxh3_64[at]);
      expectRow(`Xxh128.withSeed(${arg})`, attempt(() => Xxh128.withSeed(...arg).update(bytes).digest()), c.xxh3_128[at]);
    }
  });

  // The lowest 64 bits of the magnitude; the sign is ignored.
  const BIG_SEEDS = [
    [-1n, 1n], [-5n, 5n], [2n ** 64n + 7n, 7n], [2n ** 64n + 1n, 1n], [2n ** 64n, 0n], [-(2n ** 64n), 0n],
    [-(2n ** 63n), 2n ** 63n], [-(2n ** 64n - 1n), 2n ** 64n - 1n], [-(2n ** 64n + 1n), 1n],
    [2n ** 200n + 0x0123456789abcdefn, 0x0123456789abcdefn], [-(2n ** 128n) - 0x0123456789abcdefn, 0x0123456789abcdefn],
  ];
  for (const [seed, same] of BIG_SEEDS) {
    it(`Xxh64, Xxh3.withSeed and Xxh128.withSeed: seed ${hex(seed)}n acts as ${hex(same)}n`, () => {
      const bytes = vec.inputBytes(1025);
      const c = vec.lengthCase(1025);
      const at = vec.seeds64.indexOf(same);
      const want64 = at >= 0 ? c.xxh64[at] : m.xxh64(bytes, same);
      const want3 = at >= 0 ? c.xxh3_64[at] : m.xxh3.xxh64(bytes, same);
      expectRow('new Xxh64', attempt(() => new Xxh64(seed).update(bytes).digest()), want64);
      const r = new Xxh64(3n);
      r.reset(seed);
      expectRow('Xxh64 reset', attempt(() => r.update(bytes).digest()), want64);
      const s = Xxh3.withSeed(seed);
      expectRow('withSeed', attempt(() => s.update(bytes).digest()), want3);
      s.reset();
      expectRow('withSeed after reset', attempt(() => s.update(bytes).digest()), want3);
      const want128 = at >= 0 ? c.xxh3_128[at] : m.xxh3.xxh128(bytes, same);
      const w = Xxh128.withSeed(seed);
      expectRow('Xxh128.withSeed', attempt(() => w.update(bytes).digest()), want128);
      w.reset();
      expectRow('Xxh128.withSeed after reset', attempt(() => w.update(bytes).digest()), want128);
    });
  }

  it('Xxh32: fractional and out-of-range numbers convert as in xxh32()', () => {
    const bytes = vec.inputBytes(100);
    for (const seed of [-1, -0, 1.9, 2 ** 32, 2 ** 32 + 5, -(2 ** 31), 2 ** 53, NaN, Infinity, -Infinity]) {
      expectRow(`seed ${seed}`, attempt(() => new Xxh32(seed).update(bytes).digest()), m.xxh32(bytes, seed));
    }
  });

  const NOT_NUMBERS = [['String', '1'], ['BigInt', 1n], ['Object', {}], ['Boolean', true], ['Symbol', Symbol('s')],
    ['Object', [1]], ['Function', () => 1], ['Object', new Number(1)]];
  for (const [type, seed] of NOT_NUMBERS) {
    it(`Xxh32: a ${type} seed is refused by the constructor and by reset`, () => {
      const message = `Failed to convert napi value ${type} into \`uint32\``;
      assertPlainError(() => new Xxh32(seed), 'NumberExpected', message);
      const h = new Xxh32(1).update('abc');
      const before = h.digest();
      assertPlainError(() => h.reset(seed), 'NumberExpected', message);
      expectRow('a failed reset leaves the stream as it was', attempt(() => h.digest()), before);
      expectRow('abcdef after a failed reset', attempt(() => h.update('def').digest()), m.xxh32('abcdef', 1));
    });
  }

  const NOT_BIGINTS = [['a number', 1], ['a string', '1'], ['an object', {}], ['a boolean', false],
    ['a symbol', Symbol('s')], ['a BigInt object', Object(1n)]];
  for (const [name, seed] of NOT_BIGINTS) {
    it(`Xxh64, Xxh3.withSeed and Xxh128.withSeed: ${name} seed is refused`, () => {
      assertPlainError(() => new Xxh64(seed), 'BigintExpected', '');
      assertPlainError(() => Xxh3.withSeed(seed), 'BigintExpected', '');
      assertPlainError(() => Xxh128.withSeed(seed), 'BigintExpected', '');
      const h = new Xxh64(1n).update('abc');
      const before = h.digest();
      assertPlainError(() => h.reset(seed), 'BigintExpected', '');
      expectRow('a failed reset leaves the stream as it was', attempt(() => h.digest()), before);
      expectRow('abcdef after a failed reset', attempt(() => h.update('def').digest()), m.xxh64('abcdef', 1n));
    });
  }
});

describe('reset', () => {
  it('Xxh32 and Xxh64: reset(seed) starts a new stream with that seed and returns undefined', () => {
    const bytes = vec.inputBytes(1025);
    const c = vec.lengthCase(1025);
    const h32 = new Xxh32(7);
    const h64 = new Xxh64(7n);
    vec.seeds32.forEach((seed, i) => {
      h32.update(bytes.subarray(0, 300));
      assert.equal(h32.reset(seed), undefined);
      expectRow(`Xxh32 seed ${seed}`, attempt(() => h32.update(bytes).digest()), c.xxh32[i]);
    });
    vec.seeds64.forEach((seed, i) => {
      h64.update(bytes.subarray(0, 300));
      assert.equal(h64.reset(seed), undefined);
      expectRow(`Xxh64 seed ${seed}`, attempt(() => h64.update(bytes).digest()), c.xxh64[i]);
    });
  });

  // The seed comes from reset's own argument, not from the constructor.
  it('Xxh32 and Xxh64: reset() with no, undefined or null seed uses seed 0', () => {
    const bytes = vec.inputBytes(1025);
    const c = vec.lengthCase(1025);
    for (const arg of [[], [undefined], [null]]) {
      const h32 = new Xxh32(7).update(bytes);
      h32.reset(...arg);
      expectRow(`Xxh32 reset(${arg}), empty`, attempt(() => h32.digest()), vec.lengthCase(0).xxh32[0]);
      expectRow(`Xxh32 reset(${arg})`, attempt(() => h32.update(bytes).digest()), c.xxh32[vec.seeds32.indexOf(0)]);
      const h64 = new Xxh64(7n).update(bytes);
      h64.reset(...arg);
      expectRow(`Xxh64 reset(${arg}), empty`, attempt(() => h64.digest()), vec.lengthCase(0).xxh64[0]);
      expectRow(`Xxh64 reset(${arg})`, attempt(() => h64.update(bytes).digest()), c.xxh64[vec.seeds64.indexOf(0n)]);
    }
  });

  it("Xxh3 and Xxh128: reset() returns to the factory's seed or secret and ignores any argument", () => {
    const bytes = vec.inputBytes(4096);
    for (const stream of STREAMS.filter((s) => FACTORY_FAMILIES.includes(s.family))) {
      const h = stream.make();
      for (const arg of [[], [5n], [0n], ['junk'], [null], [SECRET.subarray(1)]]) {
        h.update(bytes.subarray(0, 3000));
        assert.equal(h.reset(...arg), undefined);
        expectRow(`${stream.label} reset(${arg})`, attempt(() => h.digest()), fixtureValue(stream, 0));
        feed(h, bytes.subarray(0, 1025), [333]);
        expectRow(`${stream.label} after reset(${arg})`, attempt(() => h.digest()), fixtureValue(stream, 1025));
        h.reset();
      }
    }
  });

  it('reset in the middle of a stream forgets what was fed', () => {
    for (const stream of STREAMS) {
      const bytes = vec.inputBytes(1025);
      const h = stream.make();
      for (const cut of [0, 1, 240, 241, 1024]) {
        h.update(bytes.subarray(0, cut));
        h.reset(...stream.resetArgs);
        expectRow(`${stream.label} after ${cut} bytes`, attempt(() => h.update(bytes).digest()), fixtureValue(stream, 1025));
        h.update('more');
        h.reset(...stream.resetArgs);
      }
    }
  });
});

// --- secrets -------------------------------------------------------------------

for (const [name, Factory] of [['Xxh3', Xxh3], ['Xxh128', Xxh128]]) describe(`${name}.withSecret`, () => {
  const secretStream = STREAMS.find((st) => st.label === `${name}.withSecret(192-byte secret)`);
  for (const size of [0, 1, 135, 136, 191, 193, 256, 1000]) {
    it(`refuses a ${size}-byte secret`, () => {
      assertPlainError(() => Factory.withSecret(new Uint8Array(size)), 'InvalidArg',
        `Secret must be exactly 192 bytes, got ${size}`);
    });
  }

  it('measures the secret by its view, not its buffer', () => {
    const big = new Uint8Array(400);
    big.set(SECRET, 77);
    const stream = secretStream;
    const bytes = vec.inputBytes(1025);
    expectRow(`${name}.withSecret of a window, length 1025`, attempt(() => Factory.withSecret(big.subarray(77, 77 + 192)).update(bytes).digest()), fixtureValue(stream, 1025));
    expectRow(`${name}.withSecret of a Buffer, length 1025`, attempt(() => Factory.withSecret(Buffer.from(SECRET)).update(bytes).digest()), fixtureValue(stream, 1025));
    assertPlainError(() => Factory.withSecret(big.subarray(0, 191)), 'InvalidArg', 'Secret must be exactly 192 bytes, got 191');
    assertPlainError(() => Factory.withSecret(big.subarray(0, 193)), 'InvalidArg', 'Secret must be exactly 192 bytes, got 193');
  });

  const NOT_BYTES = [['a 192-character string', 'k'.repeat(192)], ['a 192-byte Uint16Array', new Uint16Array(96)],
    ['an Int8Array', new Int8Array(192)], ['an ArrayBuffer', new ArrayBuffer(192)],
    ['a DataView', new DataView(new ArrayBuffer(192))], ['nothing', undefined], ['a number', 192]];
  for (const [name, secret] of NOT_BYTES) {
    it(`refuses ${name} as a secret`, () => {
      assert.throws(() => Factory.withSecret(secret), (e) => e instanceof Error && e.code === 'InvalidArg');
    });
  }

  it("later changes to the caller's secret do not reach the hasher", () => {
    const stream = secretStream;
    const bytes = vec.inputBytes(4096);
    const secret = SECRET.slice();
    const h = Factory.withSecret(secret);
    secret.fill(0);
    h.update(bytes.subarray(0, 2000));
    secret.set(vec.secretBytes(193).subarray(0, 192));
    h.update(bytes.subarray(2000));
    expectRow(`${name}, caller changed its secret, length 4096`, attempt(() => h.digest()), fixtureValue(stream, 4096));
    h.reset();
    expectRow('reset goes back to the original secret', attempt(() => h.update(bytes).digest()), fixtureValue(stream, 4096));
  });

  it("detaching the caller's secret buffer does not reach the hasher", () => {
    const stream = secretStream;
    const secret = SECRET.slice();
    const h = Factory.withSecret(secret);
    structuredClone(secret.buffer, { transfer: [secret.buffer] });
    assert.equal(secret.length, 0);
    h.update(vec.inputBytes(1025));
    expectRow(`${name}, caller detached its secret, length 1025`, attempt(() => h.digest()), fixtureValue(stream, 1025));
    h.reset();
    expectRow(`${name}, caller detached its secret, after reset`, attempt(() => h.update(vec.inputBytes(1025)).digest()), fixtureValue(stream, 1025));
  });

  it('leaves the secret bytes untouched', () => {
    const secret = SECRET.slice();
    feed(Factory.withSecret(secret), vec.inputBytes(4096), [1000]).digest();
    assert.deepEqual(secret, SECRET);
  });
});

// --- class surface -------------------------------------------------------------

describe('class surface', () => {
  const CLASSES = [['Xxh32', Xxh32], ['Xxh64', Xxh64], ['Xxh3', Xxh3], ['Xxh128', Xxh128]];
  const FACTORY_CLASSES = [['Xxh3', Xxh3], ['Xxh128', Xxh128]];

  for (const [name, C] of CLASSES) {
    it(`${name}: name, prototype methods and their attributes`, () => {
      assert.equal(C.name, name);
      assert.equal(typeof C, 'function');
      assert.equal(C.prototype.constructor, C);
      assert.deepEqual(Object.keys(C.prototype), ['digest', 'reset', 'update']);
      for (const method of ['digest', 'reset', 'update']) {
        const d = Object.getOwnPropertyDescriptor(C.prototype, method);
        assert.equal(typeof d.value, 'function', method);
        assert.deepEqual({ writable: d.writable, enumerable: d.enumerable, configurable: d.configurable },
          { writable: true, enumerable: true, configurable: true }, method);
      }
    });
  }

  // A Node-API class is a function made from a template, which V8 gives
  // the legacy `arguments` and `caller` (null) besides length/name/prototype.
  for (const [name, C] of [['Xxh32', Xxh32], ['Xxh64', Xxh64]]) {
    it(`${name} has no static members`, () => {
      assert.deepEqual(Object.keys(C), []);
      const extra = Object.getOwnPropertyNames(C).filter((k) => !['length', 'name', 'prototype', 'arguments', 'caller'].includes(k));
      assert.deepEqual(extra, []);
      assert.deepEqual(Object.getOwnPropertySymbols(C), []);
      for (const k of ['arguments', 'caller']) if (Object.hasOwn(C, k)) assert.equal(C[k], null, k);
    });
  }

  for (const [name, F] of FACTORY_CLASSES) {
    it(`${name}: withSeed and withSecret are its own read-only, hidden, fixed functions`, () => {
      assert.deepEqual(Object.keys(F), []);
      for (const k of ['withSeed', 'withSecret']) {
        const d = Object.getOwnPropertyDescriptor(F, k);
        assert.ok(d, k);
        assert.equal(typeof d.value, 'function', k);
        assert.deepEqual({ writable: d.writable, enumerable: d.enumerable, configurable: d.configurable },
          { writable: false, enumerable: false, configurable: false }, k);
      }
      assert.equal(F.prototype.withSeed, undefined);
      assert.equal(F.prototype.withSecret, undefined);
    });
  }

  it('instances belong to their class', () => {
    assert.ok(new Xxh32() instanceof Xxh32);
    assert.ok(new Xxh64() instanceof Xxh64);
    assert.ok(!(new Xxh32() instanceof Xxh64));
    for (const [, F] of FACTORY_CLASSES) {
      for (const h of [F.withSeed(1n), F.withSeed(), F.withSecret(SECRET)]) {
        assert.ok(h instanceof F);
        assert.equal(Object.getPrototypeOf(h), F.prototype);
        assert.deepEqual(Object.keys(h), []);
      }
    }
    assert.ok(!(Xxh3.withSeed() instanceof Xxh128) && !(Xxh128.withSeed() instanceof Xxh3));
  });

  for (const [name, F] of FACTORY_CLASSES) {
    it(`new ${name}() is refused: ${name} is made by its factories only`, () => {
      assert.throws(() => new F(), (e) => {
        assert.ok(e instanceof Error);
        assert.equal(e.message, 'Class contains no `constructor`, can not new it!');
        assert.equal(e.code, undefined);
        return true;
      });
      assert.throws(() => new F(1n), { message: 'Class contains no `constructor`, can not new it!' });
    });
  }

  it('subclasses of Xxh32 and Xxh64 hash as their base', () => {
    class S32 extends Xxh32 { constructor(seed) { super(seed); this.tag = 's32'; } }
    class S64 extends Xxh64 {}
    const bytes = vec.inputBytes(1025);
    const c = vec.lengthCase(1025);
    const s32 = new S32(1);
    assert.ok(s32 instanceof S32 && s32 instanceof Xxh32);
    assert.equal(s32.update(bytes), s32);
    expectRow('S32 seed 1, length 1025', attempt(() => s32.digest()), c.xxh32[vec.seeds32.indexOf(1)]);
    expectRow('S64 seed 1n, length 1025', attempt(() => new S64(1n).update(bytes).digest()), c.xxh64[vec.seeds64.indexOf(1n)]);
  });
});

childTable('class surface changes (fresh module in a child)', [
  ...['m.Xxh32', 'm.Xxh64', 'm.xxh3.Xxh3', 'x.Xxh128'].map((path) => ({
    name: `${path.slice(2)}: prototype methods can be replaced and deleted`,
    src: `(() => {
      const C = ${path};
      const make = () => (C.withSeed ? C.withSeed(1n) : new C());
      const original = C.prototype.update;
      const digest = Object.getOwnPropertyDescriptor(C.prototype, 'digest');
      C.prototype.update = function () { return 'replaced'; };
      const replaced = make().update('a');
      C.prototype.update = original;
      const restored = make().update('a') instanceof C;
      const deleted = delete C.prototype.digest;
      const out = { replaced, restored, deleted, gone: typeof make().digest, keys: Object.keys(C.prototype) };
      Object.defineProperty(C.prototype, 'digest', digest);
      return JSON.stringify(out);
    })()`,
    check: (o) => assert.deepEqual(returnedJson(o),
      { replaced: 'replaced', restored: true, deleted: true, gone: 'undefined', keys: ['reset', 'update'] }),
  })),
  ...[['Xxh3', 'm.xxh3.Xxh3', 'm.xxh3.xxh64'], ['Xxh128', 'x.Xxh128', 'm.xxh3.xxh128']].map(([name, path, oneShot]) => ({
    name: `${name}: withSeed and withSecret cannot be replaced or deleted`,
    src: `(() => {
      const X = ${path};
      const f = X.withSeed;
      return JSON.stringify({
        set: Reflect.set(X, 'withSeed', () => 1),
        del: Reflect.deleteProperty(X, 'withSecret'),
        redefine: Reflect.defineProperty(X, 'withSeed', { value: 1 }),
        same: X.withSeed === f && typeof X.withSecret === 'function',
        works: X.withSeed(1n).digest() === ${oneShot}('', 1n),
      });
    })()`,
    check: (o) => assert.deepEqual(returnedJson(o), { set: false, del: false, redefine: false, same: true, works: true }),
  })),
]);

// --- receivers and factories (child processes) ---------------------------------

describe('receivers', () => {
  // Xxh3.withSeed.call(C) makes a C-branded object that holds an Xxh3 state;
  // C's own methods must refuse it, whichever way they are reached.
  const TARGETS = [
    { name: 'Xxh32', decl: 'const T = m.Xxh32;', brand: 'Xxh32' },
    { name: 'Xxh64', decl: 'const T = m.Xxh64;', brand: 'Xxh64' },
    { name: 'class S extends Xxh64', decl: 'class T extends m.Xxh64 {}', brand: 'Xxh64' },
    { name: 'class S extends Xxh32', decl: 'class T extends m.Xxh32 {}', brand: 'Xxh32' },
  ];
  const FACTORIES = [{ name: 'withSeed', arg: '1n' }, { name: 'withSecret', arg: 'h.secretBytes(192)' }];
  const METHODS = [{ name: 'update', arg: "'abc'" }, { name: 'digest', arg: '' }, { name: 'reset', arg: '' }];

  const cases = [];
  for (const f of FACTORIES) {
    for (const t of TARGETS) {
      const make = `${t.decl} const o = m.xxh3.Xxh3.${f.name}.call(T, ${f.arg});`;
      cases.push({
        name: `Xxh3.${f.name}.call(${t.name}) makes an instance of it`,
        src: `(() => { ${make} return JSON.stringify({ proto: Object.getPrototypeOf(o) === T.prototype, inst: o instanceof T }); })()`,
        check: (o) => assert.deepEqual(returnedJson(o), { proto: true, inst: true }),
      });
      for (const meth of METHODS) {
        for (const [style, call] of [['its own', `o.${meth.name}(${meth.arg})`],
          [`${t.brand}.prototype`, `m.${t.brand}.prototype.${meth.name}.call(o${meth.arg ? `, ${meth.arg}` : ''})`]]) {
          cases.push({
            name: `Xxh3.${f.name}.call(${t.name}): ${style} ${meth.name} refuses the foreign state`,
            src: `(() => { ${make} return ${call}; })()`,
            check: (o) => threw(o, { code: 'InvalidArg', message: unwrapMessage(t.brand) }),
          });
        }
      }
      cases.push({
        name: `Xxh3.${f.name}.call(${t.name}): refused calls leave the object alive and collectable`,
        src: `(() => {
          ${make}
          for (let i = 0; i < 1000; i++) { try { o.update('x'); } catch {} try { o.digest(); } catch {} }
          for (let i = 0; i < 2000; i++) m.xxh3.Xxh3.${f.name}.call(T, ${f.arg});
          return 'ok';
        })()`,
        check: (o) => expectOutcome('', o, { returned: { type: 'string', value: 'ok' } }),
      });
    }
  }

  // Xxh128 comes from the other add-on, whose factories no constructor of
  // this one recognises (nor the reverse): a constructor of the main add-on
  // then builds its own state, so the factory cannot wrap one; a class with
  // no constructor refuses outright. Either way no object holds another
  // class's state.
  for (const f of FACTORIES) {
    for (const t of TARGETS) {
      cases.push({
        name: `Xxh128.${f.name}.call(${t.name}) cannot wrap the object ${t.brand}'s constructor made`,
        src: `(() => { ${t.decl} return x.Xxh128.${f.name}.call(T, ${f.arg}); })()`,
        check: (o) => threw(o, { code: 'InvalidArg', message: `Failed to initialize class \`${f.name}\`` }),
      });
    }
    for (const [name, factory, target] of [['Xxh128', 'x.Xxh128', 'm.xxh3.Xxh3'], ['Xxh3', 'm.xxh3.Xxh3', 'x.Xxh128'],
      ['Xxh128', 'x.Xxh128', 'class extends m.xxh3.Xxh3 {}']]) {
      cases.push({
        name: `${name}.${f.name}.call(${target.replace(/^[mx]\./, '')}) is refused by that class`,
        src: `${factory}.${f.name}.call(${target}, ${f.arg})`,
        check: (o) => threw(o, { code: undefined, message: 'Class contains no `constructor`, can not new it!' }),
      });
    }
  }

  // V8 checks the receiver's class before the add-on runs.
  cases.push({
    name: 'a method on an object that only inherits the prototype is an illegal invocation',
    src: 'm.Xxh64.prototype.digest.call(Object.create(m.Xxh64.prototype))',
    check: (o) => threw(o, { plain: false, ctor: 'TypeError', message: 'Illegal invocation' }),
  });
  const CLASS_SRC = { Xxh32: 'm.Xxh32', Xxh64: 'm.Xxh64', Xxh3: 'm.xxh3.Xxh3', Xxh128: 'x.Xxh128' };
  const RECEIVERS = {
    'an Xxh32': 'new m.Xxh32()', 'an Xxh64': 'new m.Xxh64()', 'an Xxh3': 'm.xxh3.Xxh3.withSeed(1n)',
    'an Xxh128': 'x.Xxh128.withSeed(1n)', 'a plain object': '({})', undefined: 'undefined', null: 'null',
    'a number': '42', 'the exports object': 'm', 'the extra exports object': 'x',
    'the prototype itself': null, 'the class itself': null,
  };
  for (const [cls, csrc] of Object.entries(CLASS_SRC)) {
    for (const [rname, rsrcOrNull] of Object.entries(RECEIVERS)) {
      if (rname === `an ${cls}`) continue;
      const rsrc = rsrcOrNull ?? (rname === 'the prototype itself' ? `${csrc}.prototype` : csrc);
      for (const meth of METHODS) {
        cases.push({
          name: `${cls}.prototype.${meth.name} on ${rname} is refused`,
          src: `${csrc}.prototype.${meth.name}.call(${rsrc}${meth.arg ? `, ${meth.arg}` : ''})`,
          check: (o) => {
            assert.ok(o.threw, `expected a throw, got ${showOutcome(o)}`);
            const illegal = o.threw.ctor === 'TypeError' && o.threw.message === 'Illegal invocation';
            const refused = o.threw.code === 'InvalidArg' && o.threw.message === unwrapMessage(cls);
            assert.ok(illegal || refused, JSON.stringify(o.threw));
          },
        });
      }
    }
  }
  childTable('methods called on foreign receivers', cases);
});

describe('factories and constructors called oddly', () => {
  const FACTORIES = [{ name: 'withSeed', arg: '1n' }, { name: 'withSecret', arg: 'h.secretBytes(192)' }];
  // The classes whose factories follow these rules, and their fixture values.
  const KINDS = [
    { name: 'Xxh3', src: 'm.xxh3.Xxh3', seeded: 'xxh3_64', secret: 'xxh3_64_secret' },
    { name: 'Xxh128', src: 'x.Xxh128', seeded: 'xxh3_128', secret: 'xxh3_128_secret' },
  ];
  const cases = [];
  for (const k of KINDS) for (const f of FACTORIES) {
    const call = (thisSrc) => `${k.src}.${f.name}.call(${thisSrc}, ${f.arg})`;
    for (const [name, src] of [['{}', '({})'], ['42', '42'], ["'str'", "'str'"], ['null', 'null'],
      ['undefined', 'undefined'], ['a symbol', "Symbol('s')"], ['an array', '[]'], ['the exports object', 'm'],
      ['Xxh32.prototype', 'm.Xxh32.prototype']]) {
      cases.push({
        name: `${k.name}.${f.name} with this = ${name} cannot create an instance`,
        src: call(src),
        check: (o) => threw(o, { message: `Failed to create instance of class \`${f.name}\`` }),
      });
    }
    for (const [name, src] of [['an arrow function', '() => ({})'], ['Math.max', 'Math.max'],
      ['an async function', 'async function () {}'], ['a generator function', 'function* () {}']]) {
      cases.push({
        name: `${k.name}.${f.name} with this = ${name} (not a constructor) throws V8's TypeError`,
        src: call(src),
        check: (o) => threw(o, { plain: false, ctor: 'TypeError' }),
      });
    }
    for (const [name, src] of [['an Error', "new Error('boom')"], ['a number', '42'], ['a plain object', '({ a: 1 })'],
      ['undefined', 'undefined'], ['a symbol', "Symbol('s')"]]) {
      cases.push({
        name: `${k.name}.${f.name} rethrows the very ${name} its this-constructor throws`,
        src: `(() => {
          const thrown = ${src};
          class T { constructor() { throw thrown; } }
          try { ${call('T')}; return 'returned'; } catch (e) { return e === thrown ? 'same' : 'other: ' + String(e); }
        })()`,
        check: (o) => expectOutcome('', o, { returned: { type: 'string', value: 'same' } }),
      });
    }
    cases.push({
      name: `${k.name}.${f.name} on a constructor returning an existing hasher throws and leaves that hasher alone`,
      src: `(() => {
        const ex = new m.Xxh32(3);
        ex.update('abc');
        const before = ex.digest();
        class R { constructor() { return ex; } }
        let threwError = false;
        try { ${call('R')}; } catch (e) { threwError = e instanceof Error; }
        return JSON.stringify({ threwError, kept: ex.digest() === before, goesOn: ex.update('d').digest() === m.xxh32('abcd', 3) });
      })()`,
      check: (o) => assert.deepEqual(returnedJson(o), { threwError: true, kept: true, goesOn: true }),
    });
    cases.push({
      name: `${k.name}.${f.name} is inherited by subclasses and makes their instances`,
      src: `(() => {
        class My extends ${k.src} { constructor() { super(); this.made = true; } }
        const o = My.${f.name}(${f.arg});
        return JSON.stringify({ my: o instanceof My, base: o instanceof ${k.src}, made: o.made === true,
          digest: String(o.update(h.inputBytes(1025)).digest()) });
      })()`,
      check: (o) => assert.deepEqual(returnedJson(o), {
        my: true, base: true, made: true,
        digest: String(f.name === 'withSeed' ? vec.lengthCase(1025)[k.seeded][vec.seeds64.indexOf(1n)]
          : vec.lengthCase(1025)[k.secret][SECRET_INDEX]),
      }),
    });
    // A JavaScript constructor run by a factory may use the module itself.
    cases.push({
      name: `${k.name}.${f.name}: the this-constructor can make working hashers of every kind`,
      src: `(() => {
        class C {
          constructor() {
            this.h32 = new m.Xxh32(5);
            this.h64 = new m.Xxh64(5n);
            this.h3 = m.xxh3.Xxh3.withSeed(5n);
            this.h128 = x.Xxh128.withSeed(5n);
            try { new ${k.src}(); this.newXxh3 = 'made an object'; } catch (e) { this.newXxh3 = e.message; }
          }
        }
        const o = ${call('C')};
        const run = (f) => { try { return String(f()); } catch (e) { return 'threw: ' + e.message; } };
        return JSON.stringify({
          outer: o instanceof C,
          h32: run(() => o.h32.update('abc').digest() === m.xxh32('abc', 5)),
          h64: run(() => o.h64.update('abc').digest() === m.xxh64('abc', 5n)),
          h3: run(() => o.h3.update('abc').digest() === m.xxh3.xxh64('abc', 5n)),
          h128: run(() => o.h128.update('abc').digest() === m.xxh3.xxh128('abc', 5n)),
          newXxh3: o.newXxh3,
        });
      })()`,
      check: (o) => assert.deepEqual(returnedJson(o), {
        outer: true, h32: 'true', h64: 'true', h3: 'true', h128: 'true', newXxh3: 'Class contains no `constructor`, can not new it!',
      }),
    });
    cases.push({
      name: `${k.name}.${f.name} makes no instance when its argument is refused`,
      src: `(() => {
        class Counting extends ${k.src} { constructor() { super(); Counting.made++; } }
        Counting.made = 0;
        const errors = [];
        for (const bad of ${f.name === 'withSeed' ? "['1', 1, {}]" : "[new Uint8Array(191), new Uint8Array(193), 'k'.repeat(192), undefined]"}) {
          try { Counting.${f.name}(bad); errors.push('returned'); } catch (e) { errors.push(e.code); }
        }
        const before = Counting.made;
        Counting.${f.name}(${f.arg});
        return JSON.stringify({ errors, before, after: Counting.made });
      })()`,
      check: (o) => {
        const r = returnedJson(o);
        assert.ok(r.errors.every((e) => e !== 'returned'), JSON.stringify(r.errors));
        assert.deepEqual([r.before, r.after], [0, 1]);
      },
    });
  }

  for (const name of ['Xxh32', 'Xxh64']) {
    const message = `Class constructor ${name} cannot be invoked without 'new'`;
    const seed = name === 'Xxh32' ? '5' : '5n';
    cases.push({
      name: `${name}() without new is refused`,
      src: `m.${name}(${seed})`,
      check: (o) => threw(o, { code: 'InvalidArg', message }),
    });
    cases.push({
      name: `${name}.call(obj) is refused and attaches nothing to obj`,
      src: `(() => {
        const obj = {};
        let msg = 'returned';
        try { m.${name}.call(obj, ${seed}); } catch (e) { msg = e.message; }
        Object.setPrototypeOf(obj, m.${name}.prototype);
        let digest;
        try { digest = 'returned ' + String(obj.digest()); } catch (e) { digest = e.message; }
        return JSON.stringify({ msg, keys: Reflect.ownKeys(obj).length, digest });
      })()`,
      check: (o) => assert.deepEqual(returnedJson(o), { msg: message, keys: 0, digest: 'Illegal invocation' }),
    });
    cases.push({
      name: `${name}.call(an existing ${name}) is refused and leaves its state alone`,
      src: `(() => {
        const x = new m.${name}(${seed});
        x.update('abc');
        const before = x.digest();
        let msg = 'returned';
        try { Reflect.apply(m.${name}, x, [${name === 'Xxh32' ? '9' : '9n'}]); } catch (e) { msg = e.message; }
        return JSON.stringify({ msg, kept: x.digest() === before, goesOn: x.update('d').digest() === m.${name.toLowerCase()}('abcd', ${seed}) });
      })()`,
      check: (o) => assert.deepEqual(returnedJson(o), { msg: message, kept: true, goesOn: true }),
    });
    cases.push({
      name: `${name}.call(exports) is refused and the exports object is unchanged`,
      src: `(() => {
        const keys = Reflect.ownKeys(m).join();
        let msg = 'returned';
        try { m.${name}.call(m, ${seed}); } catch (e) { msg = e.message; }
        let digest;
        try { digest = 'returned ' + String(m.${name}.prototype.digest.call(m)); } catch (e) { digest = e.message; }
        return JSON.stringify({ msg, same: Reflect.ownKeys(m).join() === keys, digest });
      })()`,
      check: (o) => assert.deepEqual(returnedJson(o), { msg: message, same: true, digest: 'Illegal invocation' }),
    });
    cases.push({
      name: `Reflect.construct(${name}, [seed], Object) makes a working hasher with Object.prototype`,
      src: `(() => {
        const x = Reflect.construct(m.${name}, [${seed}], Object);
        return JSON.stringify({ proto: Object.getPrototypeOf(x) === Object.prototype,
          works: m.${name}.prototype.update.call(x, 'abc') === x && m.${name}.prototype.digest.call(x) === m.${name.toLowerCase()}('abc', ${seed}) });
      })()`,
      check: (o) => assert.deepEqual(returnedJson(o), { proto: true, works: true }),
    });
  }
  childTable('in a child process', cases);
});

// --- workers -------------------------------------------------------------------

describe('worker threads', () => {
  // Each worker hashes input bytes 0..1024 with every class and reports the
  // digests as strings, plus what it sees of its own module instance.
  const WORKER = `
    const { parentPort, workerData } = require('node:worker_threads');
    const m = require(${JSON.stringify(ROOT)});
    const x = require(${JSON.stringify(require.resolve('../extra'))});
    const h = require(${JSON.stringify(require.resolve('./helpers/vectors'))});
    const bytes = h.inputBytes(1025);
    const feed = (x) => { for (let i = 0; i < bytes.length; i += 100) x.update(bytes.subarray(i, i + 100)); return String(x.digest()); };
    let foreign;
    try { m.Xxh32.prototype.digest.call(m.xxh3.Xxh3.withSeed.call(m.Xxh32, 1n)); foreign = 'returned'; } catch (e) { foreign = e.message; }
    parentPort.postMessage({
      id: workerData.id,
      xxh32: feed(new m.Xxh32(1)),
      xxh64: feed(new m.Xxh64(1n)),
      xxh3: feed(m.xxh3.Xxh3.withSeed(1n)),
      secret: feed(m.xxh3.Xxh3.withSecret(h.secretBytes(192))),
      xxh128: feed(x.Xxh128.withSeed(1n)),
      secret128: feed(x.Xxh128.withSecret(h.secretBytes(192))),
      text: String(new m.Xxh32().update('abc').update(Buffer.from('def')).digest()),
      marked: 'mark' in m.Xxh32.prototype,
      foreign,
    });
  `;
  const c = vec.lengthCase(1025);
  const WANT = {
    xxh32: String(c.xxh32[vec.seeds32.indexOf(1)]),
    xxh64: String(c.xxh64[vec.seeds64.indexOf(1n)]),
    xxh3: String(c.xxh3_64[vec.seeds64.indexOf(1n)]),
    secret: String(c.xxh3_64_secret[SECRET_INDEX]),
    xxh128: String(c.xxh3_128[vec.seeds64.indexOf(1n)]),
    secret128: String(c.xxh3_128_secret[SECRET_INDEX]),
    text: String(m.xxh32(Buffer.from('abcdef'))),
    marked: false,
    foreign: unwrapMessage('Xxh32'),
  };

  // `mainLoads`: whether the main thread has the module loaded too.
  const parent = (mainLoads, workers) => `
    const { Worker } = require('node:worker_threads');
    ${mainLoads ? `const m = require(${JSON.stringify(ROOT)}); m.Xxh32.prototype.mark = 1;` : ''}
    const code = ${JSON.stringify(WORKER)};
    Promise.all(Array.from({ length: ${workers} }, (_, id) => new Promise((resolve, reject) => {
      const w = new Worker(code, { eval: true, workerData: { id } });
      let msg;
      w.on('message', (x) => { msg = x; });
      w.on('error', reject);
      w.on('exit', (exitCode) => resolve({ ...msg, exitCode }));
    }))).then((results) => {
      ${mainLoads ? "results.push({ main: String(new m.Xxh32().update('abc').digest()) });" : ''}
      console.log(JSON.stringify(results));
    });
  `;

  for (const [title, mainLoads] of [['with the module also loaded on the main thread', true],
    ['with the module loaded only in the workers', false]]) {
    it(`four workers hash correctly ${title}, and each has its own classes`, () => {
      const r = runNode({ code: parent(mainLoads, 4) });
      assertCleanExit(r);
      const results = lastJson(r);
      for (let id = 0; id < 4; id++) {
        const got = results.find((x) => x.id === id);
        assert.ok(got, `worker ${id} reported nothing`);
        const { exitCode, id: _, ...values } = got;
        assert.equal(exitCode, 0, `worker ${id} exit code`);
        expectRow(`worker ${id}`, values, WANT);
      }
      if (mainLoads) expectRow('main thread', results[4], { main: String(m.xxh32('abc')) });
    });
  }

  it('a worker exits cleanly after a single require of the module', () => {
    const r = runNode({ code: `
      const { Worker } = require('node:worker_threads');
      const w = new Worker(${JSON.stringify(`require(${JSON.stringify(ROOT)})`)}, { eval: true });
      w.on('exit', (code) => console.log('exit', code));
    ` });
    assertCleanExit(r);
    assert.equal(r.stdout.trim(), 'exit 0');
  });

  // terminate() stops the worker's JavaScript at an arbitrary point while
  // hundreds of thousands of states are alive; their finalizers run at
  // environment teardown.
  it('terminating workers that are busy with many hashers does not crash the process', () => {
    const BUSY = `
      const { parentPort } = require('node:worker_threads');
      const m = require(${JSON.stringify(ROOT)});
      const secret = new Uint8Array(192).fill(3);
      const keep = [];
      for (let i = 0; i < 20000; i++) {
        keep.push(new m.Xxh32(i), new m.Xxh64(BigInt(i)), m.xxh3.Xxh3.withSeed(BigInt(i)), m.xxh3.Xxh3.withSecret(secret));
      }
      parentPort.postMessage('ready');
      const big = Buffer.alloc(1 << 16, 7);
      for (let n = 0; ; n++) {
        const x = keep[n % keep.length];
        x.update(n % 3 ? big : 'text \u00e9');
        x.digest();
        if (n % 5 === 0) keep.push(m.xxh3.Xxh3.withSecret(secret));
      }
    `;
    const r = runNode({ code: `
      const { Worker } = require('node:worker_threads');
      const m = require(${JSON.stringify(ROOT)});
      const code = ${JSON.stringify(BUSY)};
      (async () => {
        const codes = [];
        for (let round = 0; round < 6; round++) {
          const w = new Worker(code, { eval: true });
          await new Promise((resolve, reject) => { w.once('message', resolve); w.once('error', reject); });
          await new Promise((resolve) => setTimeout(resolve, 15 * round));
          codes.push(await w.terminate());
        }
        // Two at once, stopped together.
        const pair = [new Worker(code, { eval: true }), new Worker(code, { eval: true })];
        await Promise.all(pair.map((w) => new Promise((resolve) => w.once('message', resolve))));
        codes.push(...await Promise.all(pair.map((w) => w.terminate())));
        console.log(JSON.stringify({ codes, main: String(new m.Xxh64().update('abc').digest()) }));
      })();
    ` });
    assertCleanExit(r);
    const out = lastJson(r);
    assert.deepEqual(out, { codes: Array(8).fill(1), main: String(m.xxh64('abc')) });
  });
});

// --- memory --------------------------------------------------------------------

describe('memory', () => {
  // Dropped hashers must give their native states back. A leaked state costs
  // 64 B (Xxh32) to ~1 KiB (Xxh3 with its secret copy), so each class runs
  // enough hashers that a leak would pass the bound several times over. RSS
  // also drops now and then when the allocators return pages, so each class
  // is measured against the highest RSS seen before it, not the last one.
  // Under AddressSanitizer freed memory sits in its quarantine, so RSS says
  // nothing there; the sanitized run checks for leaks directly instead.
  it('hundreds of thousands of dropped hashers leave RSS and the JS heap flat',
    { skip: process.env.XXH_SANITIZED === '1' && 'RSS is meaningless under AddressSanitizer' }, (t) => {
    const r = runNode({ args: ['--expose-gc'], timeout: 240_000, code: `
      const m = require(${JSON.stringify(ROOT)});
      const x = require(${JSON.stringify(require.resolve('../extra'))});
      const { setImmediate: tick } = require('node:timers/promises');
      const secret = new Uint8Array(192).fill(5);
      const text = 'x'.repeat(300);
      const KINDS = {
        Xxh32: [1000000, (i) => new m.Xxh32(i)],
        Xxh64: [1000000, (i) => new m.Xxh64(BigInt(i))],
        'Xxh3.withSeed': [200000, (i) => m.xxh3.Xxh3.withSeed(BigInt(i))],
        'Xxh3.withSecret': [200000, () => m.xxh3.Xxh3.withSecret(secret)],
        'Xxh128.withSecret': [200000, () => x.Xxh128.withSecret(secret)],
      };
      const BATCH = 10000;
      const settle = async () => { for (let i = 0; i < 3; i++) { await tick(); global.gc(); } };
      const usage = () => { const u = process.memoryUsage(); return { rss: u.rss, heap: u.heapUsed }; };
      async function run(kind, count) {
        const make = KINDS[kind][1];
        for (let done = 0; done < count; done += BATCH) {
          let batch = [];
          for (let i = 0; i < BATCH; i++) { const x = make(done + i); x.update(text); x.digest(); batch.push(x); }
          batch = null;
          await tick();
          global.gc();
        }
        await settle();
      }
      (async () => {
        for (const kind of Object.keys(KINDS)) await run(kind, 2 * BATCH);
        const start = usage();
        let highest = start;
        const after = {};
        for (const [kind, [count]] of Object.entries(KINDS)) {
          await run(kind, count);
          const now = usage();
          after[kind] = { count, rss: now.rss - highest.rss, heap: now.heap - highest.heap };
          highest = { rss: Math.max(highest.rss, now.rss), heap: Math.max(highest.heap, now.heap) };
        }
        const end = usage();
        console.log(JSON.stringify({ start, end, after }));
      })();
    ` });
    assertCleanExit(r);
    const { start, end, after } = lastJson(r);
    const mib = (b) => (b / 2 ** 20).toFixed(1);
    t.diagnostic(`RSS after warm-up ${mib(start.rss)} MiB, at the end ${mib(end.rss)} MiB (growth ${mib(end.rss - start.rss)} MiB); ` +
      `heap ${mib(start.heap)} -> ${mib(end.heap)} MiB`);
    for (const [kind, g] of Object.entries(after)) {
      t.diagnostic(`${kind}: ${g.count} hashers, RSS ${mib(g.rss)} MiB and heap ${mib(g.heap)} MiB above the earlier high-water mark`);
    }
    for (const [kind, g] of Object.entries(after)) {
      assert.ok(g.rss < 16 * 2 ** 20, `${kind}: RSS grew ${mib(g.rss)} MiB over ${g.count} hashers`);
      assert.ok(g.heap < 16 * 2 ** 20, `${kind}: heap grew ${mib(g.heap)} MiB over ${g.count} hashers`);
    }
    assert.ok(end.rss - start.rss < 64 * 2 ** 20, `RSS grew ${mib(end.rss - start.rss)} MiB in all`);
  });
});
