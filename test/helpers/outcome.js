'use strict';

// What a call returned or threw, as plain JSON that a child process can
// print and its parent compare. One description for every child the tests
// start (helpers/child.js, the fault-injection children of inject.test.js,
// the sweep's workloads/sweep-child.js), so that a parent's expectation is
// written as the description of the value it expects: describeThrown(new
// RangeError('…')), or moduleError(code, message) for the module's own.
//
// It requires nothing, so that any child can load it by path.

const constructorName = (v) => {
  const ctor = v.constructor;
  return typeof ctor === 'function' ? ctor.name : null;
};

// bigint: hex text (JSON has no BigInt); objects and functions: their
// constructor's name; everything else: the value itself (JSON makes NaN and
// the infinities null, as it makes them for any number).
function describeValue(v) {
  if (typeof v === 'bigint') return { type: 'bigint', value: `0x${v.toString(16)}` };
  if (v === undefined) return { type: 'undefined' };
  if (typeof v === 'symbol') return { type: 'symbol', value: String(v) };
  if (v !== null && (typeof v === 'object' || typeof v === 'function')) return { type: typeof v, ctor: constructorName(v) };
  return { type: typeof v, value: v };
}

// Messages are cut at this length: far above any the tests compare, short
// enough that a thrown value quoting a huge input stays printable.
const MESSAGE_CHARS = 1000;

// isError: an Error of any kind; plainError: Error itself, no subclass;
// hasCode: a `code` property is there (code: its text, null otherwise).
function describeThrown(e) {
  const isObject = e !== null && (typeof e === 'object' || typeof e === 'function');
  const hasCode = isObject && 'code' in e;
  return {
    isError: e instanceof Error,
    plainError: e instanceof Error && Object.getPrototypeOf(e) === Error.prototype,
    ctor: isObject ? constructorName(e) : typeof e,
    hasCode,
    code: hasCode && typeof e.code === 'string' ? e.code : null,
    message: String(e instanceof Error ? e.message : e).slice(0, MESSAGE_CHARS),
  };
}

// { returned } or { threw } for one call of `fn`.
function outcome(fn) {
  try {
    return { returned: describeValue(fn()) };
  } catch (e) {
    return { threw: describeThrown(e) };
  }
}

// The description of an error the module throws: a plain Error with the
// status name as `code`, or (code null) with none.
function moduleError(code, message) {
  const e = new Error(message);
  if (code !== null) e.code = code;
  return describeThrown(e);
}

module.exports = { describeThrown, describeValue, moduleError, outcome };
