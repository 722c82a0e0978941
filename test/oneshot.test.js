'use strict';

// One-shot hash functions: xxh32, xxh64 and the xxh3 namespace.
//
// Expected values come only from test/fixtures/vectors.json, written by
// test/reference/refgen.c from libxxhash. Calls that could bring the process
// down (bad arguments, detached or shared memory, multi-word BigInts) run in
// child processes through helpers/child.js.

const { describe, test, before } = require('node:test');
const assert = require('node:assert/strict');

const mod = require('../');
const v = require('./helpers/vectors');
const { childTable, ROOT } = require('./helpers/child');
const { INPUT_BYTES_FIRST, INPUT_STRING_FIRST } = require('./helpers/messages');
const { describeValue, moduleError } = require('./helpers/outcome');
const { attempt, expectKind, expectOutcome, expectRow } = require('./helpers/rows');
const { INDEX, XXH3_KEYS, bare, rowOf, valueOf } = require('./helpers/exports');

const SECRETS = v.secretSizes.map((size) => v.secretBytes(size));
const KSECRET = v.kSecret();

// Every fixture value for one input, in the fixture's own layout, each call
// that throws kept as its value's failure.
const hashAll = (input) => v.hashAll(mod, input, SECRETS, attempt);
// A row of hashAll() values against the fixture's: failing, it names the
// function and seed or secret of the first value that differs.
const expectHashes = (label, got, want) => expectRow(label, got, want, v.slotName);

// Each function with its unseeded fixture value (first secret for the secret variants),
// for checks that need one value per function.
const ONE_SHOTS = INDEX.filter((r) => r.kind === 'function');
const FUNCTIONS = ONE_SHOTS.map((r) => ({
  name: r.name, src: `m.${r.name}`, secret: r.args.includes('secret') || undefined, want: (e) => e[r.fixture][0],
}));
// The functions taking a secret, and those taking a BigInt seed.
const SECRET_TAKERS = ONE_SHOTS.filter((r) => r.args.includes('secret')).map((r) => r.name);
const BIGINT_SEEDED = ONE_SHOTS.filter((r) => r.args.includes('seed64')).map((r) => r.name);

// Child-side source calling a FUNCTIONS entry unseeded on `inputSrc`
// (with the first fixture secret for the secret variants).
const callSrc = (f, inputSrc) => (f.secret ? `${f.src}(${inputSrc}, h.secretBytes(${v.secretSizes[0]}))` : `${f.src}(${inputSrc})`);

// --- child-process outcome checks -------------------------------------------

// The test's name is the row; the message says what it expected and got.
const returns = (value) => (o) => expectOutcome('', o, { returned: describeValue(value) });
const throwsWith = (code, message) => (o) => expectOutcome('', o, { threw: moduleError(code, message) });

// --- bit-exactness -----------------------------------------------------------

describe('bit-exactness against libxxhash', () => {
  test('inputs and secrets are rebuilt exactly as refgen.c builds them', () => {
    for (const s of v.fixture.input.samples) {
      const bytes = v.inputBytes(s.offset + s.hex.length / 2).subarray(s.offset);
      assert.equal(Buffer.from(bytes).toString('hex'), s.hex, `input bytes at offset ${s.offset}`);
    }
    for (const s of v.fixture.secret.samples) {
      const bytes = Buffer.from(v.secretBytes(s.size));
      assert.equal(bytes.subarray(0, 32).toString('hex'), s.headHex, `secret ${s.size} head`);
      assert.equal(bytes.subarray(-32).toString('hex'), s.tailHex, `secret ${s.size} tail`);
    }
  });

  for (const entry of v.fixture.lengths) {
    test(`length ${entry.len}: every seed and secret`, () => {
      expectHashes(`length ${entry.len}`, hashAll(v.inputBytes(entry.len)), v.expected(entry));
    });
  }
});

// --- input forms -------------------------------------------------------------

describe('input forms', () => {
  // [fixture string case, JS string whose UTF-8 encoding it holds]
  const STRINGS = [
    ['empty', ''],
    ['ascii', 'abc'],
    ['nul-inside', 'a\u0000b'],
    ['e-acute', '\u00e9'],
    ['cjk', '\u4e2d\u6587'],
    ['astral', '\u{1F600}'],
    ['lone-high', '\uD800'],
    ['lone-low-inside', 'a\uDC00b'],
    ['reversed-pair', '\uDE00\uD83D'],
    ['high-then-pair', '\uD83D\uD83D\uDE00'],
    ['long-ascii', 'xxhash'.repeat(20000)],
    ['long-2-byte', '\u00e9'.repeat(70000)],
    ['long-astral', '\u{1F600}'.repeat(30000)],
  ];

  for (const [name, str] of STRINGS) {
    const { unitHex, repeat } = v.fixture.strings.find((e) => e.name === name);
    test(`string "${name}" hashes as its UTF-8 bytes ${unitHex || '(none)'}${repeat > 1 ? ` x ${repeat}` : ''}`, () => {
      const { bytes, ...want } = v.stringCase(name);
      assert.deepStrictEqual(Buffer.from(str, 'utf8'), Buffer.from(bytes), 'table pairs the string with its UTF-8 bytes');
      expectHashes(`"${name}" as a string`, hashAll(str), want);
      expectHashes(`"${name}" as a Uint8Array`, hashAll(bytes), want);
    });
  }

  test('empty string, empty Uint8Array, empty Buffer and an empty window hash as length 0', () => {
    const want = v.lengthCase(0);
    const empties = [['""', ''], ['Uint8Array(0)', new Uint8Array(0)], ['Buffer.alloc(0)', Buffer.alloc(0)],
      ['window at buffer end', new Uint8Array(new ArrayBuffer(8), 8)]];
    for (const [label, input] of empties) expectHashes(label, hashAll(input), want);
  });

  // [byteOffset of the window, window length]
  const WINDOWS = [[1, 0], [7, 1], [3, 16], [13, 17], [5, 128], [11, 129], [9, 240], [1, 241], [33, 1024], [63, 4096]];
  for (const [offset, len] of WINDOWS) {
    test(`a view at offset ${offset} of length ${len} hashes only its window`, () => {
      const backing = new Uint8Array(offset + len + 37).fill(0xa5);
      backing.set(v.inputBytes(len), offset);
      const want = v.lengthCase(len);
      expectHashes(`subarray at ${offset}, length ${len}`, hashAll(backing.subarray(offset, offset + len)), want);
      expectHashes(`constructed view at ${offset}, length ${len}`, hashAll(new Uint8Array(backing.buffer, offset, len)), want);
    });
  }

  for (const len of [0, 3, 17, 100, 241, 1025, 65539]) {
    test(`a Buffer of length ${len} hashes like a Uint8Array`, () => {
      const want = v.lengthCase(len);
      // Small Buffer.from copies land in the shared pool at a non-zero offset.
      expectHashes(`Buffer.from, length ${len}`, hashAll(Buffer.from(v.inputBytes(len))), want);
      const own = Buffer.alloc(len);
      own.set(v.inputBytes(len));
      expectHashes(`Buffer.alloc, length ${len}`, hashAll(own), want);
    });
  }

  test('a Uint8Array subclass is accepted as a Uint8Array', () => {
    class Bytes extends Uint8Array {}
    const input = new Bytes(257);
    input.set(v.inputBytes(257));
    expectHashes('Uint8Array subclass, length 257', hashAll(input), v.lengthCase(257));
  });

  test('input and secret bytes are left untouched', () => {
    const input = v.inputBytes(1025);
    hashAll(input);
    assert.deepStrictEqual(input, v.inputBytes(1025));
    SECRETS.forEach((k, i) => assert.deepStrictEqual(k, v.secretBytes(v.secretSizes[i])));
  });

  // Detached views report length 0 and may hand back a null data pointer.
  const DETACHED = [
    ['whole buffer', 'new Uint8Array(ab)'],
    ['window', 'new Uint8Array(ab, 4, 8)'],
  ];
  childTable('detached and shared memory', [
    ...FUNCTIONS.flatMap((f) => DETACHED.map(([label, view]) => ({
      name: `${f.name}: view over a detached ArrayBuffer (${label}) hashes as empty`,
      src: `(() => { const ab = new ArrayBuffer(16); const u = ${view}; structuredClone(ab, { transfer: [ab] }); return ${callSrc(f, 'u')}; })()`,
      check: returns(f.want(v.lengthCase(0))),
    }))),
    ...FUNCTIONS.flatMap((f) => [5, 257].map((len) => ({
      name: `${f.name}: view over a SharedArrayBuffer hashes its bytes (length ${len})`,
      src: `(() => { const u = new Uint8Array(new SharedArrayBuffer(${len + 6}), 3, ${len}); u.set(h.inputBytes(${len})); return ${callSrc(f, 'u')}; })()`,
      check: returns(f.want(v.lengthCase(len))),
    }))),
    ...FUNCTIONS.filter((f) => f.secret).map((f) => ({
      name: `${f.name}: secret over a SharedArrayBuffer`,
      src: `(() => { const k = new Uint8Array(new SharedArrayBuffer(${v.secretSizes[0]})); k.set(h.secretBytes(${v.secretSizes[0]})); return ${f.src}(h.inputBytes(257), k); })()`,
      check: returns(f.want(v.lengthCase(257))),
    })),
  ]);
});

// --- seeds -------------------------------------------------------------------

// A string is encoded whole into one of three places: a stack buffer (up to
// 4096 UTF-16 units, 3 bytes of UTF-8 each at most), the environment's kept
// buffer (up to 64 MiB), or a buffer of the call's own. A long string that
// may not fit the kept buffer is tried there and, if cut, sized exactly: a
// character that lands on any of these edges must be neither cut nor
// doubled, in a one-shot or in a hasher's update. Each string is checked
// against its own UTF-8 bytes, whose hashing is pinned to the reference
// above; one buffer serves strings longer and shorter than the one before.
describe('strings at the edges of the string buffers', () => {
  const tails = { ascii: 'a', 'two-byte': '\u00e9', 'three-byte': '\u20ac', astral: '\u{1F600}', 'lone surrogate': '\uD800' };
  for (const [kind, tail] of Object.entries(tails)) {
    test(`ending in a ${kind} character`, () => {
      const tailBytes = Buffer.byteLength(tail);
      const check = (str, what) => {
        const bytes = Buffer.from(str, 'utf8');
        expectRow(`xxh32, ${what}`, attempt(() => mod.xxh32(str)), mod.xxh32(bytes));
        expectRow(`xxh128, ${what}`, attempt(() => mod.xxh3.xxh128(str)), mod.xxh3.xxh128(bytes));
        expectRow(`Xxh64 update, ${what}`, attempt(() => new mod.Xxh64(3n).update(str).digest()), mod.xxh64(bytes, 3n));
        return bytes;
      };
      // Around 4 KiB of UTF-8, where the stack buffer once ended.
      for (let total = 4096 - 12; total <= 4096 + 8; total++) {
        const bytes = check('x'.repeat(total - tailBytes) + tail, `${total} bytes`);
        assert.equal(bytes.length, total);
      }
      // Around 4096 units: three-byte text, then the tail.
      for (let units = 4096 - 6; units <= 4096 + 6; units++) {
        check('\u20ac'.repeat(units - tail.length) + tail, `${units} units`);
        check(tail.repeat(Math.ceil(units / tail.length)), `${units} units of the tail alone`);
      }
    });
  }

  // Strings of more than 64 Mi / 3 units whose UTF-8 is about the kept
  // buffer's 64 MiB: ASCII then the tail. Their bytes are built in one
  // Buffer rather than by Buffer.from, to keep this quick.
  test('around 64 MiB of UTF-8, with each kind of last character', () => {
    const ROOM = 64 * 2 ** 20;
    const bytes = Buffer.alloc(ROOM + 8, 'x');
    for (const [kind, tail] of Object.entries(tails)) {
      const tailBytes = Buffer.from(tail, 'utf8');
      for (let total = ROOM - 2; total <= ROOM + 4; total++) {
        const str = 'x'.repeat(total - tailBytes.length) + tail;
        tailBytes.copy(bytes, total - tailBytes.length);
        const want = mod.xxh3.xxh64(bytes.subarray(0, total));
        expectRow(`${kind}, ${total} bytes`, attempt(() => mod.xxh3.xxh64(str)), want);
        if (total === ROOM + 1) expectRow(`${kind}, update`, attempt(() => mod.xxh3.Xxh3.withSeed().update(str).digest()), want);
        bytes.fill('x', total - tailBytes.length, total);
      }
    }
  });
});

describe('seeds', () => {
  const SEEDED = [
    { name: 'xxh32', fn: mod.xxh32, zero: 0, key: 'xxh32' },
    { name: 'xxh64', fn: mod.xxh64, zero: 0n, key: 'xxh64' },
    { name: 'xxh3.xxh64', fn: mod.xxh3.xxh64, zero: 0n, key: 'xxh3_64' },
    { name: 'xxh3.xxh128', fn: mod.xxh3.xxh128, zero: 0n, key: 'xxh3_128' },
  ];

  for (const f of SEEDED) {
    test(`${f.name}: absent, undefined, null and zero seeds are the same seed`, () => {
      for (const len of [0, 5, 257]) {
        const input = v.inputBytes(len);
        const want = v.lengthCase(len)[f.key][0];
        expectRow(`absent, length ${len}`, attempt(() => f.fn(input)), want);
        expectRow(`undefined, length ${len}`, attempt(() => f.fn(input, undefined)), want);
        expectRow(`null, length ${len}`, attempt(() => f.fn(input, null)), want);
        expectRow(`zero, length ${len}`, attempt(() => f.fn(input, f.zero)), want);
      }
    });
  }

  test('extra arguments are ignored', () => {
    const input = v.inputBytes(257);
    const want = v.lengthCase(257);
    const junk = ['extra', {}, 7n];
    expectRow('xxh32, seed 2, extra arguments', attempt(() => mod.xxh32(input, v.seeds32[2], ...junk)), want.xxh32[2]);
    expectRow('xxh64, seed 4, extra arguments', attempt(() => mod.xxh64(input, v.seeds64[4], ...junk)), want.xxh64[4]);
    expectRow('xxh3.xxh64, seed 4, extra arguments', attempt(() => mod.xxh3.xxh64(input, v.seeds64[4], ...junk)), want.xxh3_64[4]);
    expectRow('xxh3.xxh128, seed 4, extra arguments', attempt(() => mod.xxh3.xxh128(input, v.seeds64[4], ...junk)), want.xxh3_128[4]);
    expectRow(`xxh3.xxh64WithSecret, ${v.secretSizes[3]}-byte secret, extra arguments`, attempt(() => mod.xxh3.xxh64WithSecret(input, SECRETS[3], ...junk)), want.xxh3_64_secret[3]);
    expectRow(`xxh3.xxh128WithSecret, ${v.secretSizes[3]}-byte secret, extra arguments`, attempt(() => mod.xxh3.xxh128WithSecret(input, SECRETS[3], ...junk)), want.xxh3_128_secret[3]);
  });

  test('xxh32 number seeds are reduced modulo 2^32 like ToUint32', () => {
    // [seed given, index of the fixture seed it must equal]
    const WRAPS = [[-1, 3], [2 ** 32, 0], [2 ** 32 + 1, 1], [1.5, 1], [-0, 0], [0x9e3779b1 - 2 ** 32, 2], [NaN, 0], [Infinity, 0]];
    for (const len of [0, 17]) {
      const want = v.lengthCase(len).xxh32;
      for (const [seed, i] of WRAPS) expectRow(`seed ${seed}, length ${len}`, attempt(() => mod.xxh32(v.inputBytes(len), seed)), want[i]);
    }
  });

  // BigInt seeds use the low 64 bits of the magnitude; the sign is ignored.
  // [seed source, index of the fixture seed it must equal]
  const MAGNITUDES = [
    ['-1n', 1],
    ['2n ** 64n', 0],
    ['-(2n ** 64n)', 0],
    ['2n ** 64n + 1n', 1],
    ['-(2n ** 63n)', 2],
    ['2n ** 64n + 2n ** 63n', 2],
    ['-(2n ** 64n - 1n)', 3],
    ['2n ** 128n + 0x123456789abcdefn', 4],
    ['-0x123456789abcdefn', 4],
    ['2n ** 1000n + 1n', 1],
    ['-(2n ** 1000n)', 0],
  ];
  childTable('BigInt seeds keep the low 64 bits of the magnitude', SEEDED.filter((f) => f.key !== 'xxh32').flatMap((f) =>
    [0, 257].flatMap((len) => MAGNITUDES.map(([seed, i]) => ({
      name: `${f.name}: seed ${seed}, length ${len}`,
      src: `m.${f.name}(h.inputBytes(${len}), ${seed})`,
      check: returns(v.lengthCase(len)[f.key][i]),
    })))));
});

// --- secrets -----------------------------------------------------------------

describe('secrets', () => {
  test('the kSecret fixture is the 192-byte default secret', () => {
    assert.equal(KSECRET.length, 192);
  });

  test('with kSecret, the secret variants equal the unseeded hashes at every length', () => {
    const got = [];
    const want = [];
    for (const entry of v.fixture.lengths) {
      const input = v.inputBytes(entry.len);
      got.push([entry.len, attempt(() => mod.xxh3.xxh64WithSecret(input, KSECRET)), attempt(() => mod.xxh3.xxh128WithSecret(input, KSECRET))]);
      want.push([entry.len, BigInt(entry.xxh3_64[0]), BigInt(entry.xxh3_128[0])]);
    }
    expectRow('kSecret', got, want, ([i, j]) => `${j === 1 ? 'xxh3.xxh64WithSecret' : 'xxh3.xxh128WithSecret'}, length ${want[i][0]}`);
    const input = v.inputBytes(241);
    expectRow('xxh64WithSecret(kSecret) against xxh64, length 241', attempt(() => mod.xxh3.xxh64WithSecret(input, KSECRET)), mod.xxh3.xxh64(input));
    expectRow('xxh128WithSecret(kSecret) against xxh128, length 241', attempt(() => mod.xxh3.xxh128WithSecret(input, KSECRET)), mod.xxh3.xxh128(input));
  });

  v.secretSizes.forEach((size, i) => {
    test(`a ${size}-byte secret is read from its own window`, () => {
      for (const len of [0, 16, 129, 241, 1025]) {
        const want = v.lengthCase(len);
        const input = v.inputBytes(len);
        const backing = new Uint8Array(size + 40).fill(0x5a);
        backing.set(v.secretBytes(size), 29);
        const window = backing.subarray(29, 29 + size);
        expectRow(`64-bit, subarray, length ${len}`, attempt(() => mod.xxh3.xxh64WithSecret(input, window)), want.xxh3_64_secret[i]);
        expectRow(`128-bit, subarray, length ${len}`, attempt(() => mod.xxh3.xxh128WithSecret(input, window)), want.xxh3_128_secret[i]);
        const pooled = Buffer.from(v.secretBytes(size));
        expectRow(`64-bit, Buffer, length ${len}`, attempt(() => mod.xxh3.xxh64WithSecret(input, pooled)), want.xxh3_64_secret[i]);
        expectRow(`128-bit, Buffer, length ${len}`, attempt(() => mod.xxh3.xxh128WithSecret(input, pooled)), want.xxh3_128_secret[i]);
      }
    });
  });

  test('128-bit results are BigInts in [0, 2^128)', () => {
    for (const entry of v.fixture.lengths.slice(0, 20)) {
      const input = v.inputBytes(entry.len);
      for (const r of [mod.xxh3.xxh128(input), mod.xxh3.xxh128WithSecret(input, SECRETS[0]), mod.xxh3.xxh128(input, 1n)]) {
        expectKind(`length ${entry.len}`, r, 'bigint');
        assert.ok(r >= 0n && r < 2n ** 128n, `length ${entry.len}: ${r} out of range`);
      }
    }
  });
});

// --- errors ------------------------------------------------------------------

describe('errors', () => {
  // The input error names first the type the function tries first.
  const INPUT_MESSAGE = Object.fromEntries(ONE_SHOTS.map((r) =>
    [r.name, r.args[0].tries === 'bytes' ? INPUT_BYTES_FIRST : INPUT_STRING_FIRST]));

  const BAD_INPUTS = [
    ['a number', '42'],
    ['zero', '0'],
    ['NaN', 'NaN'],
    ['undefined', 'undefined'],
    ['null', 'null'],
    ['a boolean', 'true'],
    ['a BigInt', '1n'],
    ['a symbol', 'Symbol("s")'],
    ['a function', '() => "abc"'],
    ['a plain object', '{}'],
    ['an array of bytes', '[0x61, 0x62, 0x63]'],
    ['an array-like object', '{ length: 1, 0: 0x61 }'],
    ['a String object', 'new String("abc")'],
    ['an ArrayBuffer', 'new ArrayBuffer(8)'],
    ['a SharedArrayBuffer', 'new SharedArrayBuffer(8)'],
    ['a DataView', 'new DataView(new ArrayBuffer(8))'],
    ['an Int8Array', 'new Int8Array(8)'],
    ['a Uint8ClampedArray', 'new Uint8ClampedArray(8)'],
    ['a Uint16Array', 'new Uint16Array(4)'],
    ['a Float64Array', 'new Float64Array(1)'],
    ['a BigUint64Array', 'new BigUint64Array(1)'],
  ];

  childTable('input that is neither a string nor a Uint8Array', FUNCTIONS.flatMap((f) => [
    ...BAD_INPUTS.map(([label, input]) => ({
      name: `${f.name}: ${label}`,
      src: callSrc(f, input),
      check: throwsWith('InvalidArg', INPUT_MESSAGE[f.name]),
    })),
    { name: `${f.name}: no arguments`, src: `${f.src}()`, check: throwsWith('InvalidArg', INPUT_MESSAGE[f.name]) },
  ]));

  childTable('a bad input is reported before a bad seed or secret', [
    { name: 'xxh32: number input, string seed', src: 'm.xxh32(42, "1")' },
    { name: 'xxh32: object input, BigInt seed', src: 'm.xxh32({}, 1n)' },
    { name: 'xxh64: number input, number seed', src: 'm.xxh64(42, 5)' },
    { name: 'xxh3.xxh64: ArrayBuffer input, string seed', src: 'm.xxh3.xxh64(new ArrayBuffer(4), "5")' },
    { name: 'xxh3.xxh128: undefined input, number seed', src: 'm.xxh3.xxh128(undefined, 5)' },
    { name: 'xxh3.xxh64WithSecret: number input, string secret', src: 'm.xxh3.xxh64WithSecret(42, "k")' },
    { name: 'xxh3.xxh64WithSecret: number input, short secret', src: 'm.xxh3.xxh64WithSecret(42, new Uint8Array(3))' },
    { name: 'xxh3.xxh128WithSecret: Int8Array input, Uint16Array secret', src: 'm.xxh3.xxh128WithSecret(new Int8Array(4), new Uint16Array(200))' },
    { name: 'xxh3.xxh128WithSecret: object input, no secret', src: 'm.xxh3.xxh128WithSecret({})' },
  ].map((c) => ({ ...c, check: throwsWith('InvalidArg', INPUT_MESSAGE[c.name.split(':')[0]]) })));

  // [seed source, N-API type name in the message]
  const NOT_NUMBERS = [
    ['"1"', 'String'],
    ['""', 'String'],
    ['1n', 'BigInt'],
    ['true', 'Boolean'],
    ['{}', 'Object'],
    ['[]', 'Object'],
    ['new Number(1)', 'Object'],
    ['Symbol("s")', 'Symbol'],
    ['() => 1', 'Function'],
  ];
  childTable('xxh32 seed that is not a number', NOT_NUMBERS.flatMap(([seed, type]) => [
    ['string', '"abc"'],
    ['Uint8Array', 'h.inputBytes(300)'],
  ].map(([kind, input]) => ({
    name: `seed ${seed} with a ${kind} input`,
    src: `m.xxh32(${input}, ${seed})`,
    check: throwsWith('NumberExpected', `Failed to convert napi value ${type} into \`uint32\``),
  }))));

  const NOT_BIGINTS = [['5', 'a number'], ['0', 'the number zero'], ['"5"', 'a string'], ['true', 'a boolean'],
    ['{}', 'an object'], ['Symbol("s")', 'a symbol'], ['Object(5n)', 'a BigInt object']];
  childTable('BigInt seed that is not a BigInt', BIGINT_SEEDED.flatMap((name) =>
    NOT_BIGINTS.map(([seed, label]) => ({
      name: `${name}: ${label}`,
      src: `m.${name}("abc", ${seed})`,
      check: throwsWith('BigintExpected', ''),
    }))));

  const NOT_TYPED_ARRAYS = [
    ['missing', null],
    ['undefined', 'undefined'],
    ['null', 'null'],
    ['a string', '"k".repeat(200)'],
    ['a number', '136'],
    ['a BigInt', '1n'],
    ['a boolean', 'true'],
    ['a plain object', '{}'],
    ['an array', 'new Array(200).fill(1)'],
    ['an ArrayBuffer', 'new ArrayBuffer(200)'],
    ['a SharedArrayBuffer', 'new SharedArrayBuffer(200)'],
    ['a DataView', 'new DataView(new ArrayBuffer(200))'],
  ];
  // [constructor, napi_typedarray_type]; all at least 256 bytes long.
  const OTHER_ELEMENT_TYPES = [
    ['Int8Array', 0], ['Uint8ClampedArray', 2], ['Int16Array', 3], ['Uint16Array', 4], ['Int32Array', 5],
    ['Uint32Array', 6], ['Float32Array', 7], ['Float64Array', 8], ['BigInt64Array', 9], ['BigUint64Array', 10],
  ];
  // [label, secret source, length in the message]
  const TOO_SHORT = [
    ['empty', 'new Uint8Array(0)', 0],
    ['1 byte', 'new Uint8Array(1)', 1],
    ['135 bytes', 'h.secretBytes(135)', 135],
    ['135-byte window of a 1000-byte buffer', 'h.secretBytes(1000).subarray(0, 135)', 135],
    ['100-byte window at offset 400', 'new Uint8Array(new ArrayBuffer(500), 400)', 100],
    ['100-byte Buffer', 'Buffer.alloc(100)', 100],
    ['detached', '(() => { const ab = new ArrayBuffer(200); const k = new Uint8Array(ab); structuredClone(ab, { transfer: [ab] }); return k; })()', 0],
  ];
  childTable('bad secrets', SECRET_TAKERS.flatMap((dotted) => {
    const name = bare(dotted);
    const call = (secret) => (secret === null ? `m.${dotted}("abc")` : `m.${dotted}("abc", ${secret})`);
    return [
      ...NOT_TYPED_ARRAYS.map(([label, secret]) => ({
        name: `${name}: ${label}`,
        src: call(secret),
        check: throwsWith('InvalidArg', 'Get TypedArray info failed'),
      })),
      ...OTHER_ELEMENT_TYPES.map(([ctor, type]) => ({
        name: `${name}: ${ctor}`,
        src: call(`new ${ctor}(256)`),
        check: throwsWith('InvalidArg', `Expected Uint8Array, got ${type}`),
      })),
      ...TOO_SHORT.map(([label, secret, len]) => ({
        name: `${name}: ${label} secret`,
        src: call(secret),
        check: throwsWith('InvalidArg', `Secret must be at least 136 bytes, got ${len}`),
      })),
    ];
  }));
});

// --- export shape ------------------------------------------------------------

describe('export shape', () => {
  test('xxh3 exports its functions in order', () => {
    const keys = Object.keys(mod.xxh3);
    const want = XXH3_KEYS.filter((key) => rowOf(INDEX, `xxh3.${key}`).kind === 'function');
    assert.deepStrictEqual(keys, 'Xxh3' in mod.xxh3 ? [...want, 'Xxh3'] : want);
  });

  test('each function is named after its export', () => {
    const table = ONE_SHOTS.map((r) => [valueOf(mod, r.name), bare(r.name)]);
    for (const [fn, name] of table) {
      assert.equal(typeof fn, 'function', name);
      assert.equal(fn.name, name);
    }
  });

  test('top-level xxh64 is XXH64, a different hash from xxh3.xxh64', () => {
    const want = v.lengthCase(0);
    assert.notEqual(mod.xxh64, mod.xxh3.xxh64);
    expectRow("xxh64('')", attempt(() => mod.xxh64('')), want.xxh64[0]);
    expectRow("xxh3.xxh64('')", attempt(() => mod.xxh3.xxh64('')), want.xxh3_64[0]);
    assert.notEqual(mod.xxh64(''), mod.xxh3.xxh64(''));
  });

  test('repeated requires return the same object', () => {
    assert.equal(require('../'), mod);
    assert.equal(require(ROOT), mod);
  });
});
