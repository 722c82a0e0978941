'use strict';

// Runs risky calls into the add-on in child processes, so a crash (abort,
// segfault, fatal N-API error) fails the affected case instead of the run.
//
// A case is { name, src }: `src` is a JS expression evaluated in the child with
// `m` bound to the module and `h` to test/helpers/vectors.js. It cannot see
// the parent's variables, so tables build `src` as text.
//
// The child reports each outcome on its own line as soon as it has it. If it
// dies, the case it was running is recorded as the crash and a new child
// resumes with the next case, so one crash costs one case.

const { spawnSync } = require('node:child_process');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const VECTORS = path.join(__dirname, 'vectors.js');

const CHILD = `
'use strict';
const fs = require('node:fs');
const m = require(${JSON.stringify(ROOT)});
const h = require(${JSON.stringify(VECTORS)});
const cases = JSON.parse(fs.readFileSync(0, 'utf8'));
const describe = (v) => {
  if (typeof v === 'bigint') return { type: 'bigint', value: '0x' + v.toString(16) };
  if (typeof v === 'number') return { type: 'number', value: v };
  return { type: typeof v, value: String(v) };
};
for (const c of cases) {
  fs.writeSync(1, JSON.stringify({ start: c.name }) + '\\n');
  let out;
  try {
    out = { name: c.name, returned: describe(new Function('m', 'h', 'return (' + c.src + ');')(m, h)) };
  } catch (e) {
    out = {
      name: c.name,
      threw: {
        plainError: e instanceof Error && Object.getPrototypeOf(e) === Error.prototype,
        ctor: e && e.constructor ? e.constructor.name : typeof e,
        code: e && e.code,
        message: e && e.message,
      },
    };
  }
  fs.writeSync(1, JSON.stringify(out) + '\\n');
}
`;

function spawnChild(cases) {
  return spawnSync(process.execPath, ['-e', CHILD], {
    input: JSON.stringify(cases),
    encoding: 'utf8',
    timeout: 120_000,
    maxBuffer: 64 * 1024 * 1024,
  });
}

// Returns Map name -> { returned } | { threw } | { crashed: description }.
function runCases(cases) {
  const names = new Set(cases.map((c) => c.name));
  if (names.size !== cases.length) throw new Error('child case names must be unique');
  const outcomes = new Map();
  let pending = cases;
  while (pending.length > 0) {
    const r = spawnChild(pending);
    let running = null;
    for (const line of (r.stdout || '').split('\n')) {
      if (!line) continue;
      const msg = JSON.parse(line);
      if ('start' in msg) running = msg.start;
      else {
        outcomes.set(msg.name, msg);
        running = null;
      }
    }
    const clean = r.status === 0 && r.signal === null && !r.error;
    if (clean && running === null) break;
    const how = `child died (status ${r.status}, signal ${r.signal}${r.error ? `, ${r.error.message}` : ''})`;
    const stderr = (r.stderr || '').trim().split('\n').slice(-15).join('\n');
    if (running === null) {
      // Died before any case started: module failed to load, or similar.
      for (const c of pending) outcomes.set(c.name, { crashed: `${how} before running cases\n${stderr}` });
      break;
    }
    outcomes.set(running, { crashed: `${how} while running this case\n${stderr}` });
    const at = pending.findIndex((c) => c.name === running);
    pending = pending.slice(at + 1);
  }
  return outcomes;
}

// A describe() of child-process cases run by runCases: one test per case,
// each handing its outcome ({ returned } or { threw }) to the case's `check`.
function childTable(title, cases) {
  const { describe, test, before } = require('node:test');
  const assert = require('node:assert/strict');
  describe(title, () => {
    let outcomes;
    before(() => {
      outcomes = runCases(cases.map(({ name, src }) => ({ name, src })));
    });
    for (const c of cases) {
      test(c.name, () => {
        const o = outcomes.get(c.name);
        assert.ok(o, 'child reported no outcome');
        if (o.crashed) assert.fail(o.crashed);
        c.check(o);
      });
    }
  });
}

module.exports = { childTable, runCases, ROOT };
