'use strict';

// The argument sweep's table, run inside the child processes of
// test/helpers/child.js: every argument slot of the add-on (inputs, seeds,
// secrets, `this` of methods and factories, new.target) and every kind of
// JavaScript value. run() makes one call and reports it as a JSON string.
//
// Requiring this file does not load the add-on: the parent reads SLOTS and
// VALUES for their names and descriptions, and the child passes the add-on
// and test/helpers/vectors.js into run(); xxhash-napi/extra is loaded on
// first use.
//
// Value descriptions read by the parent:
//   kind      'nullish' | 'number' | 'bigint' | 'string' | 'u8' (a Uint8Array,
//             subclass or Buffer) | 'other'
//   len       for 'u8': its JavaScript length at call time
//   factory   'xxh3' (Xxh3 itself or a subclass), 'xxh128' (Xxh128 of
//             xxhash-napi/extra, or a subclass), 'ctor' (another
//             constructor), 'call' (callable, not a constructor); absent for
//             values that are not callable
//   receiver  { cls, role } for hasher objects: role 'own' (a working
//             instance of cls), 'wrongTag' (an object of cls wrapping another
//             class's state) or 'foreign' (anything else tied to cls)
//   trapsThrow  true for a constructor whose Proxy traps throw (or that is
//             revoked), so that even reading its `prototype` fails
//   resizable true for a resizable or growable buffer or a view of one,
//             which a Node without them cannot make: left out there

const { INDEX, valueOf } = require('../helpers/exports');
const { describeThrown } = require('../helpers/outcome');
const { show } = require('../helpers/rows');
const { noResizableBuffers } = require('../helpers/runtime');
const { mixedString } = require('../../tools/shared/strings');

// Counts runs of user code that the add-on must never trigger: getters,
// valueOf / toString / Symbol.toPrimitive and Proxy traps. Each also throws,
// so a triggered one would surface as its own exception too.
let userCodeRuns = 0;
function userCode(what) {
  userCodeRuns += 1;
  throw new Error(`user code ran: ${what}`);
}

const TRAPS = ['get', 'set', 'has', 'deleteProperty', 'ownKeys', 'getOwnPropertyDescriptor', 'defineProperty',
  'getPrototypeOf', 'setPrototypeOf', 'isExtensible', 'preventExtensions', 'apply', 'construct'];
const watchingHandler = () =>
  Object.fromEntries(TRAPS.map((trap) => [trap, () => userCode(`Proxy ${trap} trap`)]));

function throwingGetters(target, names) {
  for (const name of names) {
    Object.defineProperty(target, name, { get: () => userCode(`getter ${String(name)}`), configurable: true });
  }
  return target;
}

const CONVERSIONS = { valueOf: () => userCode('valueOf'), toString: () => userCode('toString'),
  [Symbol.toPrimitive]: () => userCode('Symbol.toPrimitive') };

function detach(buffer) {
  structuredClone(buffer, { transfer: [buffer] });
  return buffer;
}

// A view made before its buffer was detached.
function detachedView(view) {
  detach(view.buffer);
  return view;
}

// Bytes the fixture has values for: input bytes 0..len-1 and secrets.
let h = null;
const inputBytes = (len) => h.inputBytes(len);
const secretBytes = (size) => h.secretBytes(size);

function filled(view, bytes) {
  view.set(bytes);
  return view;
}

// A view of `bytes` placed at `offset` inside a larger buffer.
function windowOf(bytes, offset) {
  const buffer = new ArrayBuffer(offset + bytes.length + 11);
  return filled(new Uint8Array(buffer, offset, bytes.length), bytes);
}

// Big strings of every UTF-8 length and lone surrogates, in UTF-8 bytes.
const LONE = { loneSurrogates: true };
const bigStrings = new Map();
function cachedString(name, make) {
  if (!bigStrings.has(name)) bigStrings.set(name, make());
  return bigStrings.get(name);
}

const TYPED_ARRAY_KINDS = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
  Float32Array, Float64Array, BigInt64Array, BigUint64Array];

let extraModule = null;
const extra = () => extraModule || (extraModule = require('../../extra.js'));

// Each class by name; the factory classes also say which algorithms their
// seeded and secret instances compute.
const CLASSES = {
  Xxh32: { of: (m) => m.Xxh32 },
  Xxh64: { of: (m) => m.Xxh64 },
  Xxh3: { of: (m) => m.xxh3.Xxh3, factory: 'xxh3', algo: 'xxh3_64', secretAlgo: 'xxh3_64_secret' },
  Xxh128: { of: () => extra().Xxh128, factory: 'xxh128', algo: 'xxh3_128', secretAlgo: 'xxh3_128_secret' },
};

// Working receivers already hold the first PREFIX input bytes, so that
// digest, update and reset on them each give a different, checkable value.
const PREFIX = 7;
const INPUT_LEN = 33;
function prefed(m, clsName, object) {
  CLASSES[clsName].of(m).prototype.update.call(object, inputBytes(INPUT_LEN).subarray(0, PREFIX));
  return object;
}

// Class-relative values: a working instance, and objects tied to the class
// that must still be refused.
function hasherValues(clsName) {
  const cls = CLASSES[clsName].of;
  const isFactory = CLASSES[clsName].factory !== undefined;
  const fresh = (m) => (isFactory ? cls(m).withSeed() : new (cls(m))());
  const values = [
    { name: `${clsName} instance`, receiver: { cls: clsName, role: 'own' }, make: ({ m }) => prefed(m, clsName, fresh(m)) },
    {
      name: `${clsName} subclass instance`,
      receiver: { cls: clsName, role: 'own' },
      make: ({ m }) => {
        const Sub = class extends cls(m) {};
        return prefed(m, clsName, isFactory ? Sub.withSeed() : new Sub());
      },
    },
    { name: `Object.create(${clsName}.prototype)`, receiver: { cls: clsName, role: 'foreign' },
      make: ({ m }) => Object.create(cls(m).prototype) },
    { name: `Proxy of a ${clsName} instance`, receiver: { cls: clsName, role: 'foreign' },
      make: ({ m }) => new Proxy(fresh(m), {}) },
    { name: `Proxy of a ${clsName} instance, watching traps`, receiver: { cls: clsName, role: 'foreign' },
      make: ({ m }) => new Proxy(fresh(m), watchingHandler()) },
  ];
  if (isFactory) {
    values.push({
      name: `${clsName}.withSecret instance`,
      receiver: { cls: clsName, role: 'own', secret: true },
      make: ({ m }) => prefed(m, clsName, cls(m).withSecret(secretBytes(192))),
    });
  } else {
    values.push(
      {
        // Built by the factory on a foreign class: an object of this class
        // that holds an Xxh3 state.
        name: `${clsName} object wrapping an Xxh3 state`,
        receiver: { cls: clsName, role: 'wrongTag' },
        make: ({ m }) => m.xxh3.Xxh3.withSeed.call(cls(m)),
      },
      {
        name: `Reflect.construct(${clsName}, [], Object)`,
        receiver: { cls: clsName, role: 'own' },
        make: ({ m }) => prefed(m, clsName, Reflect.construct(cls(m), [], Object)),
      },
    );
  }
  return values;
}

const ALL_VALUES = [
  { name: 'undefined', kind: 'nullish', make: () => undefined },
  { name: 'null', kind: 'nullish', make: () => null },
  { name: 'true', make: () => true },
  { name: 'false', make: () => false },

  ...[0, -0, 1, -1, 1.5, -1.5, 0.5, -0.5, NaN, Infinity, -Infinity, 2 ** 31, 0xffffffff, 2 ** 32, 2 ** 32 + 1, 2 ** 53,
    Number.MIN_SAFE_INTEGER, Number.MAX_VALUE, Number.MIN_VALUE].map((n) => ({
    name: `number ${Object.is(n, -0) ? '-0' : String(n)}`,
    kind: 'number',
    make: () => n,
  })),

  ...[0n, 1n, -1n, 2n ** 63n, -(2n ** 63n), 2n ** 64n - 1n, -(2n ** 64n - 1n), 2n ** 64n, 2n ** 64n + 1n,
    0x123456789abcdefn + 2n ** 128n, -(2n ** 200n), 2n ** 10000n].map((b) => ({
    name: `bigint ${b.toString().length > 40 ? `${b < 0n ? '-' : ''}(${b.toString(16).length} hex digits)` : `${b}n`}`,
    kind: 'bigint',
    make: () => b,
  })),

  ...[['empty string', ''], ['abc', 'abc'], ['NUL inside', 'a\0b'], ['e-acute', 'é'], ['astral', '😀'],
    ['lone high surrogate', '\uD800'], ['lone low surrogate then x', '\uDC00x'], ['reversed pair', '\uDC00\uD800'],
    ['pair then lone high', '😀\uD800']].map(([label, s]) => ({ name: `string ${label}`, kind: 'string', make: () => s })),
  // Around the add-on's 4 KiB inline buffer: 1365 three-byte units need 4095
  // bytes and the terminator, exactly its size; one more needs the heap.
  { name: 'string 1365 x U+20AC', kind: 'string', make: () => '€'.repeat(1365) },
  { name: 'string 1366 x U+20AC', kind: 'string', make: () => '€'.repeat(1366) },
  { name: 'string 1366 lone surrogates', kind: 'string', make: () => '\uDBFF'.repeat(1366) },
  { name: 'string 100 KiB mixed', kind: 'string', make: () => cachedString('100k', () => mixedString(100 * 1024, LONE)) },
  { name: 'string 10 MiB', kind: 'string', make: () => cachedString('10m', () => mixedString(10 * 1024 * 1024, LONE)) },
  // Past 64 MiB worst-case UTF-8 size the add-on measures the string first.
  {
    name: 'string 22.5 Mi units',
    kind: 'string',
    make: () => cachedString('22m', () => `\uD800${'a'.repeat(22.5 * 1024 * 1024 - 4)}😀\uDFFF`),
  },

  { name: 'Symbol()', make: () => Symbol('sweep') },
  { name: 'Symbol.iterator', make: () => Symbol.iterator },
  { name: 'Symbol.for()', make: () => Symbol.for('sweep') },

  { name: 'plain object', make: () => ({}) },
  { name: 'null-prototype object', make: () => Object.create(null) },
  { name: 'frozen object', make: () => Object.freeze({ a: 1 }) },
  { name: 'empty array', make: () => [] },
  { name: 'array of byte values', make: () => [97, 98, 99] },
  { name: 'sparse array', make: () => new Array(3) },
  { name: 'array with a throwing element getter', make: () => throwingGetters([1, 2, 3], ['0', '1']) },
  { name: 'array-like with throwing getters', make: () => throwingGetters({}, ['length', '0', 'buffer', 'byteLength', 'byteOffset']) },
  { name: 'object with throwing valueOf/toString/Symbol.toPrimitive', make: () => ({ ...CONVERSIONS }) },
  { name: 'object with throwing valueOf', make: () => ({ valueOf: CONVERSIONS.valueOf }) },
  { name: 'object with throwing toString', make: () => ({ toString: CONVERSIONS.toString }) },
  { name: 'object with a throwing Symbol.toPrimitive getter', make: () => throwingGetters({}, [Symbol.toPrimitive]) },
  { name: 'object posing as a Uint8Array', make: () => Object.create(Uint8Array.prototype) },
  { name: 'object tagged Uint8Array', make: () => ({ [Symbol.toStringTag]: 'Uint8Array', length: 3, 0: 1, 1: 2, 2: 3 }) },

  { name: 'function', factory: 'ctor', make: () => function plain() {} },
  { name: 'arrow function', factory: 'call', make: () => () => {} },
  { name: 'method', factory: 'call', make: () => ({ method() {} }).method },
  { name: 'async function', factory: 'call', make: () => async function asyncFn() {} },
  { name: 'generator function', factory: 'call', make: () => function* generator() {} },
  { name: 'bound function', factory: 'ctor', make: () => function target() {}.bind(null) },
  { name: 'class', factory: 'ctor', make: () => class Plain {} },
  { name: 'class whose constructor throws', factory: 'ctor',
    make: () => class Throws { constructor() { throw new Error('constructor threw'); } } },
  { name: 'class returning a frozen object', factory: 'ctor', make: () => class { constructor() { return Object.freeze({}); } } },
  { name: 'class returning a Proxy', factory: 'ctor', make: () => class { constructor() { return new Proxy({}, {}); } } },
  { name: 'class returning an Xxh32 instance', factory: 'ctor',
    make: ({ m }) => { const taken = new m.Xxh32(); return class { constructor() { return taken; } }; } },
  { name: 'class calling Xxh3.withSeed in its constructor', factory: 'ctor',
    make: ({ m }) => class Nested { constructor() { this.inner = m.xxh3.Xxh3.withSeed(1n); } } },
  { name: 'class calling Xxh32 without new in its constructor', factory: 'ctor',
    make: ({ m }) => class CallsCtor { constructor() { this.result = m.Xxh32(); } } },
  // Constructors whose construction always throws.
  { name: 'Symbol (the function)', factory: 'ctor', make: () => Symbol },
  { name: 'BigInt (the function)', factory: 'ctor', make: () => BigInt },
  { name: 'Date (the class)', factory: 'ctor', make: () => Date },
  { name: 'Promise (the class)', factory: 'ctor', make: () => Promise },

  ...TYPED_ARRAY_KINDS.map((Kind) => ({
    name: `${Kind.name} of 192 bytes`,
    kind: Kind === Uint8Array ? 'u8' : 'other',
    len: 192,
    make: () => {
      const bytes = secretBytes(192);
      return new Kind(bytes.buffer, 0, 192 / Kind.BYTES_PER_ELEMENT);
    },
  })),
  ...TYPED_ARRAY_KINDS.filter((Kind) => Kind !== Uint8Array).map((Kind) => ({
    name: `empty ${Kind.name}`,
    make: () => new Kind(0),
  })),
  { name: 'empty Uint8Array', kind: 'u8', len: 0, make: () => new Uint8Array(0) },
  { name: 'Uint8Array of 33 input bytes', kind: 'u8', len: 33, make: () => inputBytes(33) },
  { name: 'Uint8Array of 135 bytes', kind: 'u8', len: 135, make: () => secretBytes(192).slice(0, 135) },
  { name: 'Uint8Array of 136 secret bytes', kind: 'u8', len: 136, make: () => secretBytes(136) },
  { name: 'Uint8Array of 193 secret bytes', kind: 'u8', len: 193, make: () => secretBytes(193) },
  { name: 'Uint8Array window at offset 5', kind: 'u8', len: 20, make: () => windowOf(inputBytes(20), 5) },
  { name: 'Uint8Array window of 192 secret bytes at offset 8', kind: 'u8', len: 192, make: () => windowOf(secretBytes(192), 8) },
  { name: 'Uint8Array with own throwing length/buffer properties', kind: 'u8', len: 192,
    make: () => throwingGetters(secretBytes(192), ['length', 'byteLength', 'byteOffset', 'buffer']) },
  { name: 'empty Buffer', kind: 'u8', len: 0, make: () => Buffer.alloc(0) },
  { name: 'pooled Buffer of 33 input bytes', kind: 'u8', len: 33, make: () => Buffer.from(inputBytes(33)) },
  { name: 'pooled Buffer of 192 secret bytes', kind: 'u8', len: 192, make: () => Buffer.from(secretBytes(192)) },
  { name: 'unpooled Buffer of 192 secret bytes', kind: 'u8', len: 192,
    make: () => filled(Buffer.allocUnsafeSlow(192), secretBytes(192)) },
  { name: 'Uint8Array subclass of 33 input bytes', kind: 'u8', len: 33,
    make: () => filled(new (class Bytes extends Uint8Array {})(33), inputBytes(33)) },
  {
    name: 'Uint8Array subclass of 192 secret bytes with throwing accessors',
    kind: 'u8',
    len: 192,
    make: () => {
      class Sneaky extends Uint8Array {}
      throwingGetters(Sneaky.prototype, ['length', 'byteLength', 'byteOffset', 'buffer']);
      return filled(new Sneaky(192), secretBytes(192));
    },
  },

  { name: 'DataView of 192 bytes', make: () => new DataView(secretBytes(192).buffer) },
  { name: 'DataView at offset 8', make: () => new DataView(new ArrayBuffer(200), 8) },
  { name: 'ArrayBuffer of 192 bytes', make: () => secretBytes(192).buffer },
  { name: 'SharedArrayBuffer of 192 bytes', make: () => new SharedArrayBuffer(192) },
  { name: 'Uint8Array over a SharedArrayBuffer', kind: 'u8', len: 192,
    make: () => filled(new Uint8Array(new SharedArrayBuffer(192)), secretBytes(192)) },
  { name: 'Uint8Array window over a SharedArrayBuffer', kind: 'u8', len: 33,
    make: () => filled(new Uint8Array(new SharedArrayBuffer(64), 16, 33), inputBytes(33)) },
  { name: 'Int32Array over a SharedArrayBuffer', make: () => new Int32Array(new SharedArrayBuffer(192)) },
  { name: 'DataView over a SharedArrayBuffer', make: () => new DataView(new SharedArrayBuffer(192)) },

  { name: 'detached ArrayBuffer', make: () => detach(new ArrayBuffer(192)) },
  { name: 'Uint8Array over a detached buffer', kind: 'u8', len: 0,
    make: () => detachedView(secretBytes(192)) },
  { name: 'Uint8Array window over a detached buffer', kind: 'u8', len: 0,
    make: () => detachedView(windowOf(inputBytes(20), 5)) },
  { name: 'Int16Array over a detached buffer', make: () => detachedView(new Int16Array(96)) },
  { name: 'DataView over a detached buffer', make: () => detachedView(new DataView(new ArrayBuffer(192))) },

  { resizable: true, name: 'resizable ArrayBuffer', make: () => new ArrayBuffer(8, { maxByteLength: 256 }) },
  {
    resizable: true,
    name: 'length-tracking Uint8Array, buffer grown to 192',
    kind: 'u8',
    len: 192,
    make: () => {
      const buffer = new ArrayBuffer(8, { maxByteLength: 256 });
      const view = new Uint8Array(buffer);
      buffer.resize(192);
      return filled(view, secretBytes(192));
    },
  },
  {
    resizable: true,
    name: 'length-tracking Uint8Array, buffer shrunk to 136',
    kind: 'u8',
    len: 136,
    make: () => {
      const buffer = new ArrayBuffer(256, { maxByteLength: 256 });
      const view = new Uint8Array(buffer);
      view.fill(0xee);
      buffer.resize(136);
      return filled(view, secretBytes(136));
    },
  },
  {
    resizable: true,
    name: 'length-tracking Uint8Array at offset 8, buffer shrunk to 41',
    kind: 'u8',
    len: 33,
    make: () => {
      const buffer = new ArrayBuffer(64, { maxByteLength: 64 });
      const view = new Uint8Array(buffer, 8);
      view.fill(0xee);
      buffer.resize(41);
      return filled(view, inputBytes(33));
    },
  },
  {
    resizable: true,
    name: 'length-tracking Uint8Array, buffer shrunk to 0',
    kind: 'u8',
    len: 0,
    make: () => {
      const buffer = new ArrayBuffer(64, { maxByteLength: 64 });
      const view = new Uint8Array(buffer).fill(0xee);
      buffer.resize(0);
      return view;
    },
  },
  {
    resizable: true,
    name: 'length-tracking Uint8Array at offset 16, out of bounds after shrinking',
    kind: 'u8',
    len: 0,
    make: () => {
      const buffer = new ArrayBuffer(64, { maxByteLength: 64 });
      const view = new Uint8Array(buffer, 16).fill(0xee);
      buffer.resize(8);
      return view;
    },
  },
  {
    resizable: true,
    name: 'fixed-length Uint8Array over a resizable buffer, out of bounds after shrinking',
    kind: 'u8',
    len: 0,
    make: () => {
      const buffer = new ArrayBuffer(64, { maxByteLength: 64 });
      const view = new Uint8Array(buffer, 0, 32).fill(0xee);
      buffer.resize(16);
      return view;
    },
  },
  {
    resizable: true,
    name: 'length-tracking Int16Array over a resizable buffer',
    make: () => {
      const buffer = new ArrayBuffer(8, { maxByteLength: 256 });
      const view = new Int16Array(buffer);
      buffer.resize(192);
      return view;
    },
  },
  { resizable: true, name: 'DataView over a resizable buffer', make: () => new DataView(new ArrayBuffer(8, { maxByteLength: 256 })) },
  { resizable: true, name: 'growable SharedArrayBuffer', make: () => new SharedArrayBuffer(8, { maxByteLength: 256 }) },
  {
    resizable: true,
    name: 'length-tracking Uint8Array, growable SharedArrayBuffer grown to 192',
    kind: 'u8',
    len: 192,
    make: () => {
      const buffer = new SharedArrayBuffer(8, { maxByteLength: 256 });
      const view = new Uint8Array(buffer);
      buffer.grow(192);
      return filled(view, secretBytes(192));
    },
  },

  { name: 'Proxy of a plain object', make: () => new Proxy({}, {}) },
  { name: 'Proxy of a plain object, watching traps', make: () => new Proxy({}, watchingHandler()) },
  { name: 'Proxy of a Uint8Array', make: () => new Proxy(inputBytes(33), {}) },
  { name: 'Proxy of a Uint8Array of 192 secret bytes, watching traps', make: () => new Proxy(secretBytes(192), watchingHandler()) },
  { name: 'Proxy of a function', factory: 'ctor', make: () => new Proxy(function target() {}, {}) },
  { name: 'Proxy of a function, watching traps', factory: 'ctor', trapsThrow: true,
    make: () => new Proxy(function target() {}, watchingHandler()) },
  { name: 'Proxy of an arrow function', factory: 'call', make: () => new Proxy(() => {}, {}) },
  { name: 'revoked Proxy of an object', make: () => { const r = Proxy.revocable({}, {}); r.revoke(); return r.proxy; } },
  { name: 'revoked Proxy of a function', factory: 'ctor', trapsThrow: true,
    make: () => { const r = Proxy.revocable(function target() {}, {}); r.revoke(); return r.proxy; } },

  { name: 'boxed string', make: () => new String('abc') },
  { name: 'boxed number', make: () => new Number(1) },
  { name: 'boxed boolean', make: () => new Boolean(false) },
  { name: 'boxed bigint', make: () => Object(1n) },
  { name: 'boxed symbol', make: () => Object(Symbol('boxed')) },
  { name: 'boxed string with throwing conversions', make: () => Object.assign(new String('abc'), CONVERSIONS) },
  { name: 'boxed number with throwing conversions', make: () => Object.assign(new Number(1), CONVERSIONS) },
  { name: 'boxed bigint with throwing conversions', make: () => Object.assign(Object(1n), CONVERSIONS) },
  { name: 'Date', make: () => new Date(0) },
  { name: 'RegExp', make: () => /abc/g },
  { name: 'Promise', make: () => Promise.resolve(1) },
  { name: 'WeakMap', make: () => new WeakMap() },
  { name: 'Map', make: () => new Map([[1, 2]]) },
  { name: 'WeakRef', make: () => new WeakRef({}) },
  { name: 'Error', make: () => new Error('value') },
  { name: 'globalThis', make: () => globalThis },

  { name: 'the exports object', make: ({ m }) => m },
  { name: 'the xxh3 namespace', make: ({ m }) => m.xxh3 },
  { name: 'xxh32 (the function)', factory: 'ctor', make: ({ m }) => m.xxh32 },
  { name: 'Xxh32 (the class)', factory: 'ctor', make: ({ m }) => m.Xxh32 },
  { name: 'Xxh64 (the class)', factory: 'ctor', make: ({ m }) => m.Xxh64 },
  { name: 'Xxh32 subclass', factory: 'ctor', make: ({ m }) => class extends m.Xxh32 {} },
  { name: 'Xxh3 (the class)', factory: 'xxh3', make: ({ m }) => m.xxh3.Xxh3 },
  { name: 'Xxh3 subclass', factory: 'xxh3', make: ({ m }) => class extends m.xxh3.Xxh3 {} },
  { name: 'Proxy of Xxh3', factory: 'xxh3', make: ({ m }) => new Proxy(m.xxh3.Xxh3, {}) },
  { name: 'Xxh3 bound', factory: 'ctor', make: ({ m }) => m.xxh3.Xxh3.bind(null) },
  { name: 'the extra exports object', make: () => extra() },
  { name: 'Xxh128 (the class)', factory: 'xxh128', make: () => extra().Xxh128 },
  { name: 'Xxh128 subclass', factory: 'xxh128', make: () => class extends extra().Xxh128 {} },
  { name: 'toHex (the function)', factory: 'ctor', make: () => extra().toHex },
  ...hasherValues('Xxh32'),
  ...hasherValues('Xxh64'),
  ...hasherValues('Xxh3'),
  ...hasherValues('Xxh128'),
];

const VALUES = noResizableBuffers ? ALL_VALUES.filter((v) => !v.resizable) : ALL_VALUES;
// Why the values VALUES lacks are left out, if it lacks any.
const LEFT_OUT = VALUES.length < ALL_VALUES.length
  ? { count: ALL_VALUES.length - VALUES.length, why: noResizableBuffers }
  : null;

// ---- Expected values ----

// Each fixture key's one-shot function (the first that has it), from the
// description of the exports.
const ONE_SHOTS = INDEX.filter((r) => r.kind === 'function');
const ALGOS = {};
for (const r of ONE_SHOTS) {
  ALGOS[r.fixture] = ALGOS[r.fixture] || { fixture: r.fixture, secret: r.args.includes('secret') || undefined,
    call: (m, bytes, param) => valueOf(m, r.name)(bytes, param) };
}
const WIDTH = { xxh32: 32, xxh64: 64, xxh3_64: 64, xxh3_128: 128, xxh3_64_secret: 64, xxh3_128_secret: 128 };

const sameBytes = (a, b) => a.length === b.length && Buffer.compare(Buffer.from(a.buffer, a.byteOffset, a.length),
  Buffer.from(b.buffer, b.byteOffset, b.length)) === 0;

let fixtureByLength = null;
// How the expected values of the current case were obtained.
let sources = { fixture: 0, module: 0 };

// The expected hash of `bytes` with a canonical seed (number or BigInt) or
// secret (Uint8Array): the libxxhash vector when the fixture holds these
// bytes and this seed or secret, otherwise the add-on's hash of a fresh
// Buffer holding them.
function expectedHash(m, algo, bytes, param) {
  const algoInfo = ALGOS[algo];
  if (fixtureByLength === null) fixtureByLength = new Map(h.fixture.lengths.map((e) => [e.len, h.expected(e)]));
  const entry = fixtureByLength.get(bytes.length);
  if (entry && sameBytes(bytes, inputBytes(bytes.length))) {
    let index = -1;
    if (algoInfo.secret) {
      const size = h.secretSizes.indexOf(param.length);
      if (size >= 0 && sameBytes(param, secretBytes(param.length))) index = size;
    } else {
      index = (algo === 'xxh32' ? h.seeds32 : h.seeds64).indexOf(param);
    }
    if (index >= 0) return { value: entry[algoInfo.fixture][index], source: 'fixture' };
  }
  const arg = algoInfo.secret ? Buffer.from(param) : param;
  return { value: algoInfo.call(m, Buffer.from(bytes), arg), source: 'module' };
}

const TYPED_ARRAY_LENGTH = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), 'length').get;

// The bytes a hash input stands for, read the way JavaScript sees them.
const stringBytes = new Map();
function canonicalBytes(value) {
  if (typeof value === 'string') {
    if (value.length < 4096) return Buffer.from(value, 'utf8');
    if (!stringBytes.has(value)) stringBytes.set(value, Buffer.from(value, 'utf8'));
    return stringBytes.get(value);
  }
  const len = TYPED_ARRAY_LENGTH.call(value);
  const out = new Uint8Array(len);
  for (let i = 0; i < len; i++) out[i] = value[i];
  return out;
}

const canonicalSeed32 = (v) => (v === undefined || v === null ? 0 : v >>> 0);
const canonicalSeed64 = (v) => (v === undefined || v === null ? 0n : (v < 0n ? -v : v) & (2n ** 64n - 1n));

function hashProblem(algo, got, want) {
  const width = WIDTH[algo];
  if (width === 32) {
    if (typeof got !== 'number' || !Number.isInteger(got) || got < 0 || got > 0xffffffff) {
      return `returned ${show(got)}, not a 32-bit hash`;
    }
  } else if (typeof got !== 'bigint' || got < 0n || got >= 2n ** BigInt(width)) {
    return `returned ${show(got)}, not a ${width}-bit hash`;
  }
  if (want === undefined) return null;
  sources[want.source] += 1;
  if (got !== want.value) return `returned 0x${got.toString(16)}, expected 0x${want.value.toString(16)} (${want.source})`;
  return null;
}

// ---- Slots ----
//
// Each slot's `run(m, v)` makes the call with `v` in the slot and everything
// else valid. It returns a list of problems with a call that returned (empty
// when the result is right); a call that throws propagates.
//
// takes: what the slot accepts — 'input', 'seed32', 'seed64', 'secret'
// (>= 136 bytes), 'secret192', 'receiver' (with `cls`), 'ignored',
// 'callWithoutNew', 'noConstructor', 'factoryThis', 'newTarget' (of a class
// that constructs, or with `noConstructor` of Xxh3).

const rest = () => inputBytes(INPUT_LEN).subarray(PREFIX);
const input = () => inputBytes(INPUT_LEN);
const secret192 = () => secretBytes(192);

function oneShotSlots(label, algo, fn, second) {
  const secretAlgo = ALGOS[algo].secret;
  const defaultSecond = () => (secretAlgo ? secret192() : undefined);
  const canonicalSecond = secretAlgo ? secret192 : algo === 'xxh32' ? () => 0 : () => 0n;
  return [
    {
      name: `${label}(input)`,
      takes: 'input',
      run: (m, v) => {
        const got = secretAlgo ? fn(m)(v, defaultSecond()) : fn(m)(v);
        return [hashProblem(algo, got, expectedHash(m, algo, canonicalBytes(v), canonicalSecond()))];
      },
    },
    {
      name: `${label}(input, ${second})`,
      takes: secretAlgo ? 'secret' : algo === 'xxh32' ? 'seed32' : 'seed64',
      run: (m, v) => {
        const got = fn(m)(input(), v);
        const param = secretAlgo ? canonicalBytes(v) : algo === 'xxh32' ? canonicalSeed32(v) : canonicalSeed64(v);
        return [hashProblem(algo, got, expectedHash(m, algo, input(), param))];
      },
    },
  ];
}

function instanceProblem(object, cls) {
  return object instanceof cls ? null : `returned ${typeof object}, not an instance of ${cls.name}`;
}

// Slots of Xxh32 and Xxh64, which take a seed in the constructor and reset.
function seededClassSlots(clsName, algo, seedOf, seedOne) {
  const takes = algo === 'xxh32' ? 'seed32' : 'seed64';
  const cls = (m) => m[clsName];
  const proto = (m) => m[clsName].prototype;
  return [
    {
      name: `new ${clsName}(seed)`,
      takes,
      run: (m, v) => {
        const hasher = new (cls(m))(v);
        hasher.update(input());
        return [instanceProblem(hasher, cls(m)), hashProblem(algo, hasher.digest(), expectedHash(m, algo, input(), seedOf(v)))];
      },
    },
    {
      name: `${clsName} called without new, this`,
      takes: 'callWithoutNew',
      run: (m, v) => [`returned ${typeof cls(m).call(v)}`],
    },
    {
      name: `Reflect.construct(${clsName}, [], newTarget)`,
      takes: 'newTarget',
      run: (m, v) => {
        const object = Reflect.construct(cls(m), [], v);
        return [hashProblem(algo, proto(m).digest.call(object), expectedHash(m, algo, new Uint8Array(0), seedOf(undefined)))];
      },
    },
    {
      name: `${clsName}#update(input)`,
      takes: 'input',
      run: (m, v) => {
        const hasher = new (cls(m))();
        const back = hasher.update(v);
        return [back === hasher ? null : 'update did not return this',
          hashProblem(algo, hasher.digest(), expectedHash(m, algo, canonicalBytes(v), seedOf(undefined)))];
      },
    },
    {
      name: `${clsName}#reset(seed)`,
      takes,
      run: (m, v) => {
        const hasher = new (cls(m))(seedOne);
        hasher.update('discarded by reset');
        const back = hasher.reset(v);
        hasher.update(input());
        return [back === undefined ? null : `reset returned ${typeof back}`,
          hashProblem(algo, hasher.digest(), expectedHash(m, algo, input(), seedOf(v)))];
      },
    },
    {
      name: `${clsName}#digest(ignored)`,
      takes: 'ignored',
      run: (m, v) => {
        const hasher = new (cls(m))();
        hasher.update(input());
        return [hashProblem(algo, hasher.digest(v), expectedHash(m, algo, input(), seedOf(undefined)))];
      },
    },
    ...receiverSlots(clsName, algo, (m) => proto(m), [seedOne], seedOf(seedOne), seedOf(undefined)),
  ];
}

// `this` of update, digest and reset. Working receivers hold the first
// PREFIX input bytes; `resetArgs` restart them with `resetSeed`.
function receiverSlots(clsName, algo, proto, resetArgs, resetSeed, baseSeed) {
  const stateOf = (value) => (value.receiver && value.receiver.secret
    ? { algo: CLASSES[clsName].secretAlgo, param: secret192(), reset: secret192() }
    : { algo, param: baseSeed, reset: resetSeed });
  return [
    {
      name: `${clsName}#update this`,
      takes: 'receiver',
      cls: clsName,
      run: (m, v, value) => {
        const back = proto(m).update.call(v, rest());
        const s = stateOf(value);
        return [back === v ? null : 'update did not return this',
          hashProblem(s.algo, proto(m).digest.call(v), expectedHash(m, s.algo, input(), s.param))];
      },
    },
    {
      name: `${clsName}#digest this`,
      takes: 'receiver',
      cls: clsName,
      run: (m, v, value) => {
        const s = stateOf(value);
        return [hashProblem(s.algo, proto(m).digest.call(v), expectedHash(m, s.algo, input().subarray(0, PREFIX), s.param))];
      },
    },
    {
      name: `${clsName}#reset this`,
      takes: 'receiver',
      cls: clsName,
      run: (m, v, value) => {
        const back = proto(m).reset.call(v, ...resetArgs);
        const s = stateOf(value);
        return [back === undefined ? null : `reset returned ${typeof back}`,
          hashProblem(s.algo, proto(m).digest.call(v), expectedHash(m, s.algo, new Uint8Array(0), s.reset))];
      },
    },
  ];
}

// Xxh3 and Xxh128: made by the factories withSeed and withSecret only.
function factoryClassSlots(name) {
  const { of: Klass, factory, algo, secretAlgo } = CLASSES[name];
  const made = (m, object, v, algo, param) => {
    object.update(input());
    const problems = [instanceProblem(object, Klass(m))];
    if (typeof v === 'function' && !(object instanceof v)) problems.push('not an instance of the class it was called on');
    problems.push(hashProblem(algo, object.digest(), expectedHash(m, algo, input(), param)));
    return problems;
  };
  // A class the factory may build on that is not this one: what it returns is
  // that class's object, and only needs to be an object.
  const factoryResult = (m, object, v, algo, param) => {
    if (object instanceof Klass(m)) return made(m, object, v, algo, param);
    return [object !== null && typeof object === 'object' ? null : `returned ${typeof object}, not an object`];
  };
  return [
    {
      name: `new ${name}(arg)`,
      takes: 'noConstructor',
      run: (m, v) => [`returned ${typeof new (Klass(m))(v)}`],
    },
    {
      name: `Reflect.construct(${name}, [], newTarget)`,
      takes: 'newTarget',
      noConstructor: true,
      run: (m, v) => [`returned ${typeof Reflect.construct(Klass(m), [], v)}`],
    },
    {
      name: `${name}.withSeed(seed)`,
      takes: 'seed64',
      run: (m, v) => made(m, Klass(m).withSeed(v), undefined, algo, canonicalSeed64(v)),
    },
    {
      name: `${name}.withSeed this`,
      takes: 'factoryThis',
      factory,
      run: (m, v) => factoryResult(m, Klass(m).withSeed.call(v, 1n), v, algo, 1n),
    },
    {
      name: `${name}.withSecret(secret)`,
      takes: 'secret192',
      run: (m, v) => made(m, Klass(m).withSecret(v), undefined, secretAlgo, canonicalBytes(v)),
    },
    {
      name: `${name}.withSecret this`,
      takes: 'factoryThis',
      factory,
      run: (m, v) => factoryResult(m, Klass(m).withSecret.call(v, secret192()), v, secretAlgo, secret192()),
    },
    {
      name: `${name}#update(input)`,
      takes: 'input',
      run: (m, v) => {
        const hasher = Klass(m).withSeed(1n);
        const back = hasher.update(v);
        return [back === hasher ? null : 'update did not return this',
          hashProblem(algo, hasher.digest(), expectedHash(m, algo, canonicalBytes(v), 1n))];
      },
    },
    {
      name: `${name}.withSecret instance #update(input)`,
      takes: 'input',
      run: (m, v) => {
        const hasher = Klass(m).withSecret(secret192());
        hasher.update(v);
        const want = expectedHash(m, secretAlgo, canonicalBytes(v), secret192());
        return [hashProblem(secretAlgo, hasher.digest(), want)];
      },
    },
    {
      name: `${name}#reset(ignored)`,
      takes: 'ignored',
      run: (m, v) => {
        const hasher = Klass(m).withSeed(1n);
        hasher.update('discarded by reset');
        const back = hasher.reset(v);
        hasher.update(input());
        return [back === undefined ? null : `reset returned ${typeof back}`,
          hashProblem(algo, hasher.digest(), expectedHash(m, algo, input(), 1n))];
      },
    },
    {
      name: `${name}#digest(ignored)`,
      takes: 'ignored',
      run: (m, v) => {
        const hasher = Klass(m).withSeed(1n);
        hasher.update(input());
        return [hashProblem(algo, hasher.digest(v), expectedHash(m, algo, input(), 1n))];
      },
    },
    ...receiverSlots(name, algo, (m) => Klass(m).prototype, [], 0n, 0n),
  ];
}

const SLOTS = [
  ...ONE_SHOTS.flatMap((r) => oneShotSlots(r.name, r.fixture, (m) => valueOf(m, r.name),
    r.args.includes('secret') ? 'secret' : 'seed')),
  ...seededClassSlots('Xxh32', 'xxh32', canonicalSeed32, 1),
  ...seededClassSlots('Xxh64', 'xxh64', canonicalSeed64, 1n),
  ...factoryClassSlots('Xxh3'),
  ...factoryClassSlots('Xxh128'),
];

// ---- The call ----

// A plain successful call after each case: its results (from xxhsum) show
// that the case left no exception pending and the add-on still works.
function plainCallProblem(m) {
  const wrong = (what, got, want) => (got === want ? null : `${what} returned ${show(got)}, expected ${show(want)}`);
  try {
    return wrong('xxh32("abc")', m.xxh32('abc'), 0x32d153ff) ||
      wrong('xxh3.xxh64("abc")', m.xxh3.xxh64('abc'), 0x78af5f94892f3950n) ||
      (extraModule && wrong('Xxh128 of "abc"', extraModule.Xxh128.withSeed().update('abc').digest(), 0x06b05ab6733a618578af5f94892f3950n)) ||
      null;
  } catch (e) {
    return `threw ${describeThrown(e).ctor}: ${describeThrown(e).message}`;
  }
}

const slotByName = new Map(SLOTS.map((s) => [s.name, s]));
const valueByName = new Map(VALUES.map((v) => [v.name, v]));

function run(slotName, valueName, m, vectors) {
  h = vectors;
  sources = { fixture: 0, module: 0 };
  const report = {};
  try {
    const slot = slotByName.get(slotName);
    const value = valueByName.get(valueName);
    const v = value.make({ m });
    if (value.kind === 'u8') report.len = TYPED_ARRAY_LENGTH.call(v);
    userCodeRuns = 0;
    try {
      report.problems = slot.run(m, v, value).filter((p) => p !== null);
    } catch (e) {
      report.threw = describeThrown(e);
    }
    report.userCodeRuns = userCodeRuns;
  } catch (e) {
    report.harness = `${e && e.stack}`;
  }
  report.after = plainCallProblem(m);
  report.sources = sources;
  return JSON.stringify(report);
}

module.exports = { SLOTS, VALUES, LEFT_OUT, run };
