'use strict';

// Argument sweep: every argument slot of every function, constructor,
// factory and method (inputs, seeds, secrets, `this`, new.target) given every
// kind of JavaScript value. Each call must return a right hash (or object) or
// throw an Error of the expected kind, must not run any user code (getters,
// conversions, Proxy traps), and must leave the add-on working: the child
// makes a plain call with a known result after every case.
//
// The table lives in test/workloads/sweep-child.js; the calls run in child
// processes (test/helpers/child.js), so a crash fails only its case. Returned
// hashes are compared with libxxhash's vectors where the fixture holds the
// canonical bytes and seed or secret, otherwise with the add-on's hash of a
// fresh Buffer of the same bytes.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { runCases } = require('./helpers/child');
const { SLOTS, VALUES, LEFT_OUT } = require('./workloads/sweep-child');

const WORKLOAD = path.join(__dirname, 'workloads', 'sweep-child.js');

// What a slot must do with a value.
const ACCEPT = { accept: true };
const moduleError = (code) => ({ moduleError: code });
const ANY_CODE = { moduleError: null };
const ILLEGAL_INVOCATION = { illegalInvocation: true };
const ERROR_WITHOUT_CODE = { errorWithoutCode: true };
// The caller's own code runs (the constructor a factory is called on): the
// call may return that constructor's object or throw any Error.
const RETURN_OR_ERROR = { returnOrError: true };
// Refused before or outside the add-on (V8 or Reflect.construct): any Error.
const SOME_ERROR = { someError: true };

const isInput = (v) => v.kind === 'string' || v.kind === 'u8';
const isFactoryClass = (v) => v.factory === 'xxh3' || v.factory === 'xxh128';
const isConstructor = (v) => isFactoryClass(v) || v.factory === 'ctor';

const EXPECTATIONS = {
  input: (v) => (isInput(v) ? ACCEPT : moduleError('InvalidArg')),
  seed32: (v) => (v.kind === 'nullish' || v.kind === 'number' ? ACCEPT : moduleError('NumberExpected')),
  seed64: (v) => (v.kind === 'nullish' || v.kind === 'bigint' ? ACCEPT : moduleError('BigintExpected')),
  secret: (v) => (v.kind === 'u8' && v.len >= 136 ? ACCEPT : moduleError('InvalidArg')),
  secret192: (v) => (v.kind === 'u8' && v.len === 192 ? ACCEPT : moduleError('InvalidArg')),
  receiver: (v, slot) => {
    if (!v.receiver || v.receiver.cls !== slot.cls) return ILLEGAL_INVOCATION;
    if (v.receiver.role === 'own') return ACCEPT;
    if (v.receiver.role === 'wrongTag') return moduleError('InvalidArg');
    return ILLEGAL_INVOCATION;
  },
  ignored: () => ACCEPT,
  callWithoutNew: () => moduleError('InvalidArg'),
  noConstructor: () => ERROR_WITHOUT_CODE,
  // A factory builds on its own class (or a subclass); the other factory
  // class is any constructor to it, which refuses or builds its own object.
  factoryThis: (v, slot) => {
    if (v.factory === slot.factory) return ACCEPT;
    if (isConstructor(v)) return RETURN_OR_ERROR;
    if (v.factory === 'call') return SOME_ERROR;
    return ANY_CODE;
  },
  // Reflect.construct itself refuses a non-constructor, and reads the
  // prototype through a Proxy's traps.
  newTarget: (v, slot) => {
    if (!isConstructor(v) || v.trapsThrow) return SOME_ERROR;
    return slot.noConstructor ? ERROR_WITHOUT_CODE : ACCEPT;
  },
};

// Slots whose call runs the value's own code by design.
const RUNS_USER_CODE = new Set(['factoryThis', 'newTarget']);

function describeThrow(t) {
  return `threw ${t.ctor}${t.code === null ? '' : ` [${t.code}]`}: ${t.message}`;
}

// Problems with one case's outcome; empty when it behaved.
function judge(slot, value, outcome) {
  if (!outcome) return ['no outcome reported'];
  if (outcome.crashed) return [`crashed: ${outcome.crashed}`];
  if (outcome.threw) return [`harness call threw: ${outcome.threw.message}`];
  const r = JSON.parse(outcome.returned.value);
  if (r.harness) return [`harness failed: ${r.harness}`];

  const problems = [];
  if (r.after !== null) problems.push(`plain call afterwards: ${r.after}`);
  if (r.userCodeRuns > 0 && !RUNS_USER_CODE.has(slot.takes)) problems.push(`ran user code ${r.userCodeRuns} time(s)`);
  if (value.kind === 'u8' && r.len !== value.len) problems.push(`table says length ${value.len}, view has ${r.len}`);

  const want = EXPECTATIONS[slot.takes](value, slot);
  const t = r.threw;
  if (t && !t.isError) problems.push(`threw a non-Error: ${t.ctor} ${t.message}`);

  if (want.accept) {
    if (t) problems.push(`expected acceptance, ${describeThrow(t)}`);
    else problems.push(...r.problems);
  } else if (want.returnOrError) {
    if (!t) problems.push(...r.problems);
  } else if (!t) {
    problems.push(`expected a throw, returned${r.problems.length ? ` (${r.problems.join('; ')})` : ''}`);
  } else if (want.moduleError !== undefined) {
    const codeOk = want.moduleError === null ? typeof t.code === 'string' : t.code === want.moduleError;
    if (!t.plainError || !codeOk) {
      problems.push(`expected Error [${want.moduleError ?? 'any code'}], ${describeThrow(t)}`);
    }
  } else if (want.illegalInvocation) {
    if (t.ctor !== 'TypeError' || t.message !== 'Illegal invocation') {
      problems.push(`expected TypeError: Illegal invocation, ${describeThrow(t)}`);
    }
  } else if (want.errorWithoutCode) {
    if (!t.plainError || t.hasCode) problems.push(`expected an Error without code, ${describeThrow(t)}`);
  }
  return problems;
}

const CASES = SLOTS.flatMap((slot) => VALUES.map((value) => ({
  name: `${slot.name} <- ${value.name}`,
  src: `require(${JSON.stringify(WORKLOAD)}).run(${JSON.stringify(slot.name)}, ${JSON.stringify(value.name)}, m, h)`,
  slot,
  value,
})));

test('every argument slot, given every kind of value', async (t) => {
  const outcomes = runCases(CASES.map(({ name, src }) => ({ name, src })));

  const totals = { fixture: 0, module: 0 };
  for (const outcome of outcomes.values()) {
    if (!outcome.returned) continue;
    const r = JSON.parse(outcome.returned.value);
    if (r.sources) for (const key of Object.keys(totals)) totals[key] += r.sources[key];
  }
  t.diagnostic(`${CASES.length} (slot, value) combinations over ${SLOTS.length} slots and ${VALUES.length} values`);
  if (LEFT_OUT) t.diagnostic(`${LEFT_OUT.count} values left out: ${LEFT_OUT.why}`);
  t.diagnostic(`hashes checked: ${totals.fixture} against libxxhash vectors, ` +
    `${totals.module} against the add-on's hash of canonical bytes`);

  for (const slot of SLOTS) {
    await t.test(slot.name, () => {
      const failures = [];
      for (const c of CASES) {
        if (c.slot !== slot) continue;
        const problems = judge(slot, c.value, outcomes.get(c.name));
        if (problems.length > 0) failures.push(`${c.value.name}: ${problems.join('; ')}`);
      }
      assert.deepEqual(failures, []);
    });
  }
});
