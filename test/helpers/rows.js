'use strict';

// What a failing row of a table says: which row (its label: the function,
// the input or length, the seed or option), what it expected and what it
// got, whatever the function under test gave back (a value of the wrong
// kind, a Promise, undefined) or threw, and before the test computes on it.
//
//   show(value)            any value as text, without throwing: a BigInt or
//                          a number also in hex, a string quoted and cut,
//                          a byte array as its length and first bytes
//   showOutcome(o)         a child's { returned } / { threw } / { crashed }
//                          (helpers/outcome.js, helpers/child.js) as text
//   attempt(fn)            fn's result, or what it threw, wrapped, so that a
//                          row whose call throws fails as that row's `got`;
//                          attemptAsync(fn) the same for a Promise's result
//   expectRow(label, got, want, slot)  deepStrictEqual; failing, it names
//                          the row, the first place `got` and `want` part
//                          (slot(keys) names that place, if given) and the
//                          two values there
//   expectKind(label, got, type)  a result of the wrong type fails naming
//                          the row, before the test does arithmetic on it
//   expectOutcome(label, o, want)  a child's outcome against the one
//                          expected, both as helpers/outcome.js describes
//   expectWhole(label, got, want)  deepStrictEqual; failing, it shows both
//                          values whole: for a small record (an error's
//                          name, code and message) that means something
//                          only as a whole
//   expectThrown(label, got, want)  `got` (from attempt or attemptAsync)
//                          must be a throw: of an error whose text matches
//                          `want` (a RegExp), that `want` (a function)
//                          returns true for, or whose properties are those
//                          of `want` (an object), as assert.throws takes them
//   rowsNamed(names)       a `slot` for expectRow over an array of rows:
//                          row i by names[i], then the keys inside it
//
// It requires only Node's own modules, so that a child can load it by path.

const assert = require('node:assert/strict');
const util = require('node:util');

const CUT = 120;
const BYTES = 24;

// What a call threw, kept as a value that equals nothing a row wants.
class Threw {
  constructor(error) {
    this.error = error;
  }
}

function showThrown(e) {
  if (e instanceof Error) {
    const code = typeof e.code === 'string' ? ` [${e.code}]` : '';
    return `${e.constructor && e.constructor.name ? e.constructor.name : 'Error'}${code}: ${cut(e.message)}`;
  }
  return `the non-Error ${show(e)}`;
}

const cut = (text) => (text.length > CUT ? `${text.slice(0, CUT)}… (${text.length} characters)` : text);

function showBytes(view) {
  const bytes = Buffer.from(view.buffer, view.byteOffset, Math.min(view.byteLength, BYTES));
  const more = view.byteLength > BYTES ? '…' : '';
  const name = view.constructor && view.constructor.name ? view.constructor.name : 'view';
  return `${name} of ${view.byteLength} bytes ${bytes.toString('hex')}${more}`;
}

function isThenable(v) {
  return v !== null && (typeof v === 'object' || typeof v === 'function') && typeof v.then === 'function';
}

function showUnguarded(v) {
  if (v instanceof Threw) return `a throw of ${showThrown(v.error)}`;
  if (typeof v === 'bigint') return `${v}n (${v < 0n ? '-' : ''}0x${(v < 0n ? -v : v).toString(16)})`;
  if (typeof v === 'number') {
    if (Object.is(v, -0)) return 'the number -0';
    return Number.isSafeInteger(v) && v >= 0 ? `the number ${v} (0x${v.toString(16)})` : `the number ${v}`;
  }
  if (typeof v === 'string') return `the string ${util.inspect(cut(v))}`;
  if (v === undefined) return 'undefined';
  if (isThenable(v)) return v instanceof Promise ? 'a Promise' : 'a thenable';
  if (v instanceof Error) return `the error ${showThrown(v)}`;
  if (ArrayBuffer.isView(v) && !(v instanceof DataView)) {
    try {
      return showBytes(v);
    } catch {
      return `a detached ${v.constructor.name}`;
    }
  }
  return util.inspect(v, { depth: 2, breakLength: Infinity, maxArrayLength: 8, maxStringLength: CUT });
}

// Never throws: a getter, a proxy or a revoked object still gives a text.
function show(v) {
  try {
    return showUnguarded(v);
  } catch (e) {
    return `a ${typeof v} that cannot be shown (${e && e.message})`;
  }
}

// A child's outcome: returned values as describeValue() gives them.
function showOutcome(o) {
  if (o === undefined || o === null) return 'no outcome';
  if (o.crashed) return `a crash: ${cut(String(o.crashed).split('\n')[0])}`;
  if (o.threw) {
    const t = o.threw;
    return `a throw of ${t.ctor}${t.code ? ` [${t.code}]` : ''}: ${cut(String(t.message))}`;
  }
  if (o.returned) {
    const r = o.returned;
    if (r.type === 'bigint') return `the BigInt ${r.value}`;
    if (r.type === 'undefined') return 'undefined';
    if (r.type === 'object' || r.type === 'function') return `${r.type === 'object' ? 'an object' : 'a function'} (${r.ctor})`;
    return `the ${r.type} ${util.inspect(typeof r.value === 'string' ? cut(r.value) : r.value)}`;
  }
  return show(o);
}

function attempt(fn) {
  try {
    return fn();
  } catch (e) {
    return new Threw(e);
  }
}

async function attemptAsync(fn) {
  try {
    return await fn();
  } catch (e) {
    return new Threw(e);
  }
}

const isPlain = (v) => v !== null && typeof v === 'object' &&
  (Array.isArray(v) || Object.getPrototypeOf(v) === Object.prototype || Object.getPrototypeOf(v) === null);

// The first place, as a list of keys, where `got` and `want` part: inside
// arrays and plain objects the first key whose values differ, else here.
function firstDifference(got, want, keys = []) {
  if (util.isDeepStrictEqual(got, want)) return null;
  if (isPlain(got) && isPlain(want) && Array.isArray(got) === Array.isArray(want)) {
    const all = Array.isArray(want)
      ? Array.from({ length: Math.max(got.length, want.length) }, (_, i) => i)
      : [...new Set([...Object.keys(want), ...Object.keys(got)])];
    for (const key of all) {
      const inner = firstDifference(got[key], want[key], [...keys, key]);
      if (inner) return inner;
    }
  }
  return { keys, got, want };
}

const keyPath = (keys) => keys.map((k) => (typeof k === 'number' ? `[${k}]` : `.${k}`)).join('');

function fail(message, got, want, operator) {
  throw new assert.AssertionError({ message, actual: got, expected: want, operator, stackStartFn: fail });
}

function expectRow(label, got, want, slot = keyPath) {
  const at = firstDifference(got, want);
  if (!at) return;
  const where = [label, at.keys.length ? slot(at.keys) : ''].filter(Boolean).join(', ');
  fail(`${where ? `${where}: ` : ''}expected ${show(at.want)}, got ${show(at.got)}`, got, want, 'deepStrictEqual');
}

const typeOf = (v) => (v === null ? 'null' : typeof v);

function expectKind(label, got, type) {
  if (typeOf(got) === type && !(got instanceof Threw)) return got;
  return fail(`${label ? `${label}: ` : ''}expected a ${type}, got ${show(got)}`, got, type, 'typeof');
}

function expectOutcome(label, o, want) {
  if (util.isDeepStrictEqual(o && { returned: o.returned, threw: o.threw }, { returned: want.returned, threw: want.threw })) return;
  fail(`${label ? `${label}: ` : ''}expected ${showOutcome(want)}, got ${showOutcome(o)}`, o, want, 'deepStrictEqual');
}

function expectWhole(label, got, want) {
  if (util.isDeepStrictEqual(got, want)) return;
  fail(`${label ? `${label}: ` : ''}expected ${show(want)}, got ${show(got)}`, got, want, 'deepStrictEqual');
}

function expectThrown(label, got, want) {
  const head = label ? `${label}: ` : '';
  const wanted = want instanceof RegExp ? `a throw matching ${want}` : `a throw of ${show(want)}`;
  if (!(got instanceof Threw)) fail(`${head}expected ${wanted}, got ${show(got)}`, got, want, 'throws');
  const e = got.error;
  if (want instanceof RegExp) {
    if (!want.test(String(e))) fail(`${head}expected ${wanted}, got ${show(got)}`, e, want, 'throws');
    return;
  }
  if (typeof want === 'function') {
    if (want(e) !== true) fail(`${head}expected a throw that the row's test accepts, got ${show(got)}`, e, want, 'throws');
    return;
  }
  for (const key of Object.keys(want)) {
    const has = e !== null && (typeof e === 'object' || typeof e === 'function');
    if (!util.isDeepStrictEqual(has ? e[key] : undefined, want[key])) {
      fail(`${head}expected ${wanted}, got ${show(got)} (its ${key}: ${show(has ? e[key] : undefined)})`, e, want, 'throws');
    }
  }
}

const rowsNamed = (names) => ([i, ...keys]) =>
  `${typeof i === 'number' && i < names.length ? names[i] : keyPath([i])}${keys.length ? ` ${keyPath(keys)}` : ''}`;

module.exports = {
  Threw, attempt, attemptAsync, expectKind, expectOutcome, expectRow, expectThrown, expectWhole, firstDifference, rowsNamed,
  show, showOutcome,
};
