'use strict';

// Node-API failures, made on demand by build/xxhash_inject.node (see
// test/inject/interposer.c): at load, in each conversion, in the native state
// plumbing and in error reporting itself. Every case runs in its own child,
// so an abort fails that case only.
//
// Call-time cases name the failing call relative to their `act`: a traced
// child first runs the load and `setup` alone, and the call number is the
// count it reports plus the case's own. Load-time cases name absolute call
// numbers, derived as said below and checked by the load trace check.
//
// Each test prints its exact XXH_FAIL as a diagnostic, to reproduce it by hand.
//
// Load-time call numbers are derived from the rows of helpers/exports.js
// (what a load builds, in order, and what each kind of export costs), and
// the check 'a clean load makes exactly…' holds them against a traced load,
// naming the row that is off. Adding an export is its row there: no case
// here is renumbered. CALL_COUNTS pins each act's calls (less its setup's)
// from the per-step counts below; a change to the calls one conversion or
// method makes moves them, and 'Node-API calls per act' fails first, with
// the new counts in its diff. Call-time cases count from the start of their
// act, so only those whose act now makes other calls move; the coverage test
// at the end then says whether a function is called that no case fails, or
// failed that is not called.

const { describe, test } = require('node:test');

const { nativeOnly } = require('./helpers/backend');

// Every case here fails a Node-API call of the native add-on's.
const nativeOnlyReason = nativeOnly('Node-API fault injection');
if (nativeOnlyReason) {
  test('Node-API fault injection', { skip: nativeOnlyReason }, () => {});
  return;
}
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { lastJson, runNode } = require('./helpers/child');
const { EXTRA_ADDON: EXTRA_ROWS, INDEX, bare, keysOf, loadCounts, names, rowOf, sequenceProblem, site, spaceOf } =
  require('./helpers/exports');
const { INPUT_BYTES_FIRST, INPUT_STRING_FIRST } = require('./helpers/messages');
const { describeThrown, moduleError: error } = require('./helpers/outcome');

const ADDON = path.join(__dirname, '..', 'build', 'xxhash_inject.node');
// xxhash-napi/extra's add-on, with its own interposer: its cases load it
// beside the plain main add-on, so that only its own calls are counted.
const EXTRA_ADDON = path.join(__dirname, '..', 'build', 'xxhash_extra_inject.node');
const PLAIN_ADDON = path.join(__dirname, '..', 'build', 'xxhash.node');
for (const file of [ADDON, EXTRA_ADDON]) {
  if (!fs.existsSync(file)) {
    throw new Error(`${file} is missing: build it with \`node scripts/build.js --fault-injection\` (npm test does).`);
  }
}

// --- child processes ---------------------------------------------------------

// The children are test/workloads/inject-*.js; each is told the add-ons'
// paths (workloads/inject-inputs.js) and prints the one JSON line read here.
const WORKLOADS = path.join(__dirname, 'workloads');
const ADDONS = { XXH_INJECT_ADDON: ADDON, XXH_INJECT_EXTRA: EXTRA_ADDON, XXH_INJECT_PLAIN: PLAIN_ADDON };
const workload = (name, env = {}) => ({ file: path.join(WORKLOADS, `inject-${name}.js`), env });

// XXH_FAIL and XXH_FAIL_TRACE are the case's alone, never inherited.
// `body`: the child, as workload() names it. `trace`: true for the counts at
// exit, 'calls' for each call as well.
function runChild(body, { fail, trace = false } = {}) {
  const traced = trace === 'calls' ? '2' : trace ? '1' : undefined;
  const r = runNode({ args: [body.file], env: { ...ADDONS, ...body.env, XXH_FAIL: fail, XXH_FAIL_TRACE: traced } });
  if (r.error) throw r.error;
  return { status: r.status, signal: r.signal, stderr: r.stderr, result: lastJson(r) };
}

// Call counts per Node-API function, from an XXH_FAIL_TRACE run.
function traceCounts(stderr) {
  const counts = {};
  for (const [, fn, n] of stderr.matchAll(/^XXH_FAIL_TRACE (\S+) (\d+)$/gm)) counts[fn] = Number(n);
  return counts;
}

// The calls of an XXH_FAIL_TRACE=2 run, in order, with the names they were given.
const traceCalls = (stderr) => [...stderr.matchAll(/^XXH_FAIL_CALL (\S+) \d+(?: (\S+))?$/gm)]
  .map(([, fn, label]) => ({ fn, label }));

// A clean load of `body` matches the rows: the calls in order (the message
// names the row that is off), then their counts per function.
function assertLoadMatches(rows, run) {
  assert.equal(run.signal, null, run.stderr);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(sequenceProblem(rows, traceCalls(run.stderr)), null);
  assert.deepEqual(traceCounts(run.stderr), loadCounts(rows));
}

// A child that must neither crash nor print anything to stderr.
function assertClean(run) {
  assert.equal(run.signal, null, `child killed by ${run.signal}:\n${run.stderr}`);
  assert.equal(run.status, 0, `child exited with ${run.status}:\n${run.stderr}`);
  assert.equal(run.stderr, '', 'child wrote to stderr');
  assert.ok(run.result, 'child reported no outcome');
}

// A child the module itself must have aborted, having said why.
function assertAborted(run, pattern) {
  assert.equal(run.signal, 'SIGABRT', `expected an abort, got status ${run.status}, signal ${run.signal}:\n${run.stderr}`);
  assert.match(run.stderr, pattern);
  assert.match(run.stderr, /^xxhash add-on: fatal: /m);
}

// Names compared as sets: a class joins its namespace after the functions.
const sorted = (names) => [...names].sort();
const UNDEFINED = { type: 'undefined' };

// --- load time -----------------------------------------------------------------

// What a load builds and the calls it makes to build it are the main add-on's
// rows in helpers/exports.js: every load-time call number below is derived
// from them (at), never written out, and the clean-load check holds the
// derived calls against a traced load, row by row.
const ROWS = INDEX;
// What a load builds, in the order it builds it: dotted names for the
// members of a namespace object.
const LOAD_ORDER = names(ROWS);
// Node-API calls of one clean load: the rows', then the probes'. Each load
// error adds two napi_is_exception_pending calls (throw_error's, then the one
// that takes the error aside) and one napi_get_and_clear_last_exception.
const LOAD_CALLS = loadCounts(ROWS);
// `<fn>:<n>:<status>` failing the call of fn that builds the row `name` (or
// makes the probe step `probe: <step>`).
const at = (name, fnName, status) => `${fnName}:${site(ROWS, name, fnName)}:${status}`;
const probe = (step, fnName, status) => at(`probe: ${step}`, fnName, status);

// A load of the add-on alone, which reports what it built and what kind each
// export is (test/workloads/inject-load.js); loadBody(false) leaves out the
// kinds, whose calls come after the load, for the trace.
const CLASS_KEYS = [...new Set(names(ROWS, 'class').map(bare))];
const SECRET_KEYS = [...new Set(ROWS.filter((r) => r.kind === 'function' && r.args.includes('secret')).map((r) => bare(r.name)))];
const loadBody = (withKinds = true) => workload('load', { XXH_LOAD_ADDON: ADDON, XXH_LOAD_KINDS: withKinds ? '1' : '0',
  XXH_LOAD_CLASSES: JSON.stringify(CLASS_KEYS), XXH_LOAD_SECRETS: JSON.stringify(SECRET_KEYS) });
const LOAD_BODY = loadBody();

// A clean load's kinds, which every other load is held to.
let cleanKinds;
function clean() {
  if (!cleanKinds) {
    const run = runChild(LOAD_BODY);
    assertClean(run);
    assert.deepEqual(run.result.load, { returned: UNDEFINED });
    cleanKinds = run.result.kinds;
  }
  return cleanKinds;
}

// Whatever a load built is what a clean load builds under that name. A
// top-level name a clean load does not have is a namespace member that fell
// back onto exports; `holds` names the exceptions, as { name: clean name }.
function assertBuiltAsClean(run, holds = {}) {
  const want = clean();
  for (const name of run.result.names) {
    const source = holds[name] || (name in want ? name : ROWS.find((r) => spaceOf(r.name) && bare(r.name) === name).name);
    assert.ok(source in want, `${name} is not an export of a clean load`);
    assert.deepEqual(run.result.kinds[name], want[source], `${name} must be what ${source} is in a clean load`);
  }
}

const FUNCTIONS = ROWS.filter((r) => r.kind === 'function');
const CLASSES = ROWS.filter((r) => r.kind === 'class');
const [SPACE] = ROWS.filter((r) => r.kind === 'namespace').map((r) => r.name);
const [SPACED_CLASS] = CLASSES.filter((r) => spaceOf(r.name) === SPACE).map((r) => r.name);
const after = (name) => LOAD_ORDER.slice(LOAD_ORDER.indexOf(name) + 1);
const without = (list, ...gone) => list.filter((n) => !gone.includes(n));
// Statuses the cases below fail with, taken in turn.
const FUNCTION_STATUSES = [9, 1, 5, 9, 2, 22];
const CLASS_STATUSES = [9, 1, 5];
const CODES = { 1: 'InvalidArg', 2: 'ObjectExpected', 5: 'FunctionExpected', 9: 'GenericFailure', 22: 'NoExternalBuffersAllowed' };
const inTurn = (list, i) => list[i % list.length];

// Where an export of the namespace goes when the namespace object cannot be
// had: onto exports itself, unless a top-level export has its name there
// (null), which it never replaces.
const TOP_LEVEL = keysOf(ROWS);
const onExports = (name) => (spaceOf(name) !== SPACE ? name : TOP_LEVEL.includes(bare(name)) ? null : bare(name));
// What a load builds after the namespace object failed (`made` false: not
// made, so its members go onto exports; true: made but not attached, so its
// functions stay on it, out of sight, and only its classes, which fetch it
// back, go onto exports).
const afterSpace = (made) => after(SPACE)
  .filter((n) => !(made && spaceOf(n) === SPACE && rowOf(ROWS, n).kind === 'function'))
  .map(onExports).filter((n) => n !== null);

// `missing`: not built. Everything before the first of them must be there.
// `later`: what the load builds after its first error, checked apart; with
// those two, what a load builds is exact. `holds`: see assertBuiltAsClean.
const LOAD_CASES = [
  ...FUNCTIONS.map(({ native, name }, i) => ({
    name: `napi_create_function #${site(ROWS, name, 'napi_create_function')} (${name})`,
    fail: at(name, 'napi_create_function', inTurn(FUNCTION_STATUSES, i)),
    throws: error(CODES[inTurn(FUNCTION_STATUSES, i)], `Failed to register function \`${native}\``),
    missing: [name],
    later: after(name),
  })),
  ...FUNCTIONS.map(({ name }) => ({
    name: `napi_set_named_property #${site(ROWS, name, 'napi_set_named_property')} (${name})`,
    fail: at(name, 'napi_set_named_property', 9),
    throws: error('GenericFailure', `Failed to register export \`${bare(name)}\``),
    missing: [name],
    later: after(name),
  })),
  {
    name: `napi_create_object (the ${SPACE} namespace)`,
    fail: at(SPACE, 'napi_create_object', 9),
    throws: error('GenericFailure', `Create export JavaScript Object [${SPACE}] failed`),
    missing: [SPACE],
    // The namespace functions and class go onto exports itself, all but the
    // xxh64 already there.
    later: afterSpace(false),
  },
  {
    name: `napi_set_named_property #${site(ROWS, SPACE, 'napi_set_named_property')} (attaching ${SPACE})`,
    fail: at(SPACE, 'napi_set_named_property', 2),
    throws: error('ObjectExpected', `Set exports Object [${SPACE}] into exports object failed`),
    missing: [SPACE],
    // Its functions stay on the unattached object; Xxh3 goes onto exports.
    later: afterSpace(true),
  },
  {
    name: `napi_get_named_property (${SPACE} fetched for its class)`,
    fail: at(SPACED_CLASS, 'napi_get_named_property', 9),
    throws: error('GenericFailure', `Get mod ${SPACE} from exports failed`),
    missing: [SPACED_CLASS],
    // Xxh3 goes onto exports itself.
    later: [onExports(SPACED_CLASS), ...after(SPACED_CLASS)],
  },
  ...CLASSES.map(({ name }, i) => ({
    name: `napi_define_class #${site(ROWS, name, 'napi_define_class')} (${bare(name)})`,
    fail: at(name, 'napi_define_class', inTurn(CLASS_STATUSES, i)),
    throws: error(CODES[inTurn(CLASS_STATUSES, i)], `Failed to register class \`${bare(name)}\``),
    missing: [name],
    later: after(name),
  })),
  ...CLASSES.map(({ name }) => ({
    name: `napi_set_named_property #${site(ROWS, name, 'napi_set_named_property')} (${bare(name)})`,
    fail: at(name, 'napi_set_named_property', 9),
    throws: error('GenericFailure', `Failed to register class \`${bare(name)}\``),
    missing: [name],
    later: after(name),
  })),
  // A status of 0 with no value written: Node then refuses the null value.
  {
    name: 'napi_create_function #1 claims success without a function',
    fail: at('xxh32', 'napi_create_function', 0),
    throws: error('InvalidArg', 'Failed to register export `xxh32`'),
    missing: ['xxh32'],
    later: after('xxh32'),
  },
  // Later failures leave the first error the one thrown.
  {
    name: 'two failed functions: the first one is thrown',
    fail: `${at('xxh32', 'napi_create_function', 9)},${at('xxh64', 'napi_create_function', 1)}`,
    throws: error('GenericFailure', 'Failed to register function `xxh32`'),
    missing: ['xxh32', 'xxh64'],
    later: after('xxh64'),
  },
  // With XXH64's xxh64 never set, the fallback has no top-level export to
  // keep, and XXH3's xxh64 takes the name.
  {
    name: 'a failed function, then a failed namespace object: the function is thrown',
    fail: `${at('xxh64', 'napi_create_function', 5)},${at(SPACE, 'napi_create_object', 9)}`,
    throws: error('FunctionExpected', 'Failed to register function `xxh64`'),
    // XXH3's xxh64 never stands in for the missing XXH64 one.
    missing: [SPACE, 'xxh64'],
    later: afterSpace(false),
  },
  {
    name: 'a failed export, then a failed class: the export is thrown',
    fail: `${at('xxh3.xxh64', 'napi_set_named_property', 2)},${at('Xxh64', 'napi_define_class', 1)}`,
    throws: error('ObjectExpected', 'Failed to register export `xxh64`'),
    missing: ['xxh3.xxh64', 'Xxh64'],
    later: without(after('xxh3.xxh64'), 'Xxh64'),
  },
  // A napi_get_and_clear_last_exception that claims success leaves the first
  // error pending: the next function is refused for it, and taking that
  // refusal aside clears the first error after all.
  {
    name: 'napi_get_and_clear_last_exception claims success: the first error is still thrown',
    fail: `${at('xxh32', 'napi_create_function', 9)},napi_get_and_clear_last_exception:1:0`,
    throws: error('GenericFailure', 'Failed to register function `xxh32`'),
    missing: ['xxh32', 'xxh64'],
    later: after('xxh64'),
  },
  {
    name: 'every napi_create_function fails: the first one is thrown',
    fail: 'napi_create_function:1+:9',
    throws: error('GenericFailure', `Failed to register function \`${FUNCTIONS[0].native}\``),
    missing: names(FUNCTIONS),
    later: ROWS.filter((r) => r.kind !== 'function').map((r) => r.name),
  },
  {
    name: 'every napi_set_named_property fails: the first one is thrown',
    fail: 'napi_set_named_property:1+:1',
    throws: error('InvalidArg', `Failed to register export \`${LOAD_ORDER[0]}\``),
    missing: LOAD_ORDER,
    later: [],
  },
];

const builtBefore = (c) => LOAD_ORDER.slice(0, LOAD_ORDER.indexOf(c.missing[0])).filter((n) => !c.missing.includes(n));

function checkLoad(c, run) {
  assertClean(run);
  assert.deepEqual(run.result.load, { threw: c.throws });
  const { names } = run.result;
  for (const name of c.missing) assert.ok(!names.includes(name), `${name} must not be built`);
  for (const name of builtBefore(c)) assert.ok(names.includes(name), `${name}, built before the failure, is missing`);
  assertBuiltAsClean(run, c.holds);
}

describe('load time', () => {
  test('a clean load makes exactly the Node-API calls the load cases number', (t) => {
    const run = runChild(loadBody(false), { trace: 'calls' });
    assertLoadMatches(ROWS, run);
    assert.deepEqual(run.result.load, { returned: UNDEFINED });
    assert.deepEqual(sorted(run.result.names), sorted(LOAD_ORDER));
    t.diagnostic(JSON.stringify(LOAD_CALLS));
  });

  // The kinds every load is checked against must tell each function apart:
  // one result per hash (fixture key), the same for two names of one hash.
  test('a clean load: each function gives its own result', () => {
    const kinds = clean();
    assert.deepEqual(sorted(Object.keys(kinds)), sorted(LOAD_ORDER));
    const results = FUNCTIONS.map(({ name }) => kinds[name]);
    for (const [i, kind] of results.entries()) assert.ok('returned' in kind, `${FUNCTIONS[i].name}: ${JSON.stringify(kind)}`);
    const byHash = new Map(FUNCTIONS.map(({ fixture }, i) => [fixture, JSON.stringify(results[i])]));
    for (const [i, { name, fixture }] of FUNCTIONS.entries()) assert.equal(JSON.stringify(results[i]), byHash.get(fixture), name);
    assert.equal(new Set(byHash.values()).size, byHash.size);
    for (const { name } of CLASSES) assert.equal(kinds[name], `class ${bare(name)}`);
    assert.equal(kinds[SPACE], 'object');
  });

  test('require throws the same first error', (t) => {
    const fail = at('Xxh64', 'napi_define_class', 9);
    t.diagnostic(`XXH_FAIL=${fail}`);
    const run = runChild(workload('require'), { fail });
    assertClean(run);
    assert.deepEqual(run.result, { load: { threw: error('GenericFailure', 'Failed to register class `Xxh64`') } });
  });

  describe('a failed step throws its error and leaves its export unbuilt', () => {
    for (const c of LOAD_CASES) {
      test(c.name, (t) => {
        t.diagnostic(`XXH_FAIL=${c.fail}`);
        checkLoad(c, runChild(LOAD_BODY, { fail: c.fail }));
      });
    }
  });

  // Each error is taken aside as it happens, so that no later call is
  // refused for it: the rest of the exports are built.
  describe('a load goes on past its first error', () => {
    for (const c of LOAD_CASES.filter((k) => k.later.length > 0)) {
      test(c.name, (t) => {
        t.diagnostic(`XXH_FAIL=${c.fail}`);
        const run = runChild(LOAD_BODY, { fail: c.fail });
        assertClean(run);
        for (const name of c.later) assert.ok(run.result.names.includes(name), `${name} is missing`);
        assert.deepEqual(sorted(run.result.names), sorted([...builtBefore(c), ...c.later]));
      });
    }
  });

  // With napi_throw failing no exception is ever thrown: the load returns
  // normally, with the fallback targets in place.
  const THROW_FAILS = 'napi_throw:1+:9';
  const EVERYTHING_BUT = (...gone) => without(LOAD_ORDER, ...gone);
  const BEFORE_SPACE = LOAD_ORDER.slice(0, LOAD_ORDER.indexOf(SPACE));
  const ROUTING = [
    {
      name: 'a failed function leaves only itself out',
      fail: at('xxh32', 'napi_create_function', 9),
      names: EVERYTHING_BUT('xxh32'),
    },
    {
      name: 'a failed class leaves only itself out',
      fail: at('Xxh64', 'napi_define_class', 9),
      names: EVERYTHING_BUT('Xxh64'),
    },
    // All but xxh64, which keeps XXH64's (checked by assertBuiltAsClean).
    {
      name: `without the ${SPACE} object its functions land on exports itself`,
      fail: at(SPACE, 'napi_create_object', 9),
      names: [...BEFORE_SPACE, ...afterSpace(false)],
    },
    // It is not fetched back for its class, which goes onto exports.
    {
      name: `an unattached ${SPACE} object takes its functions with it`,
      fail: at(SPACE, 'napi_set_named_property', 9),
      names: [...BEFORE_SPACE, ...afterSpace(true)],
    },
    {
      name: `when ${SPACE} cannot be fetched back, ${bare(SPACED_CLASS)} lands on exports itself`,
      fail: at(SPACED_CLASS, 'napi_get_named_property', 9),
      names: [...EVERYTHING_BUT(SPACED_CLASS), onExports(SPACED_CLASS)],
    },
  ];

  describe('with no exception left pending the load runs to its end', () => {
    for (const c of ROUTING) {
      test(c.name, (t) => {
        const fail = `${c.fail},${THROW_FAILS}`;
        t.diagnostic(`XXH_FAIL=${fail}`);
        const run = runChild(LOAD_BODY, { fail });
        assertClean(run);
        assert.deepEqual(run.result.load, { returned: UNDEFINED });
        assert.deepEqual(sorted(run.result.names), sorted(c.names));
        assertBuiltAsClean(run);
      });
    }

    // The same through require, as a user would see it.
    const fail = `${at(SPACE, 'napi_create_object', 9)},${THROW_FAILS}`;
    test('without the xxh3 object, exports.xxh64 is still XXH64 and Xxh3 is still built', (t) => {
      t.diagnostic(`XXH_FAIL=${fail}`);
      const run = runChild(workload('require'), { fail });
      assertClean(run);
      assert.deepEqual(run.result, { load: { returned: UNDEFINED }, xxh64: true, Xxh3: 'function' });
    });
  });

  // Every status keeps its name as `code`; anything out of range is Unknown.
  const NAMES = ['Ok', 'InvalidArg', 'ObjectExpected', 'StringExpected', 'NameExpected', 'FunctionExpected',
    'NumberExpected', 'BooleanExpected', 'ArrayExpected', 'GenericFailure', 'PendingException', 'Cancelled',
    'EscapeCalledTwice', 'HandleScopeMismatch', 'CallbackScopeMismatch', 'QueueFull', 'Closing',
    'BigintExpected', 'DateExpected', 'ArrayBufferExpected', 'DetachableArraybufferExpected', 'WouldDeadlock',
    'NoExternalBuffersAllowed'];
  // 0 and 10 are not failures the module reports; their own cases cover them.
  const STATUSES = [
    ...NAMES.map((code, status) => [status, code]).filter(([status]) => status !== 0 && status !== 10),
    [23, 'Unknown'], [1000, 'Unknown'], [-1, 'Unknown'], [-2147483648, 'Unknown'],
  ];

  describe('status to code', () => {
    for (const [status, code] of STATUSES) {
      test(`${status} -> ${code}`, (t) => {
        const fail = at('xxh32', 'napi_create_function', status);
        t.diagnostic(`XXH_FAIL=${fail}`);
        const run = runChild(LOAD_BODY, { fail });
        assertClean(run);
        assert.deepEqual(run.result.load, { threw: error(code, 'Failed to register function `xxh32`') });
      });
    }
  });

  test('napi_pending_exception with none pending: nothing is thrown, only that export is missing', (t) => {
    const fail = at('xxh32', 'napi_create_function', 10);
    t.diagnostic(`XXH_FAIL=${fail}`);
    const run = runChild(LOAD_BODY, { fail });
    assertClean(run);
    assert.deepEqual(run.result.load, { returned: UNDEFINED });
    assert.deepEqual(sorted(run.result.names), sorted(EVERYTHING_BUT('xxh32')));
    assertBuiltAsClean(run);
  });
});

// --- call time -----------------------------------------------------------------

// A case: `setup` statements run after the load (`m` is the module), then
// `act` is evaluated under `fail`: [function, nth call within act, status]
// rules. `r` holds what act returned; `after`, if given, must then be true.
// Expected: `throws` (a thrown value), `returns` (a described value) or
// `aborts` (a pattern for stderr). An `extra` case fails the calls of the
// extra add-on (`x`), with `m` the plain main one. The child is
// test/workloads/inject-call.js, given the case's code as JSON.
function callBody(c, withAct = true) {
  const { extra, setup, act, after } = c;
  return workload('call', { XXH_INJECT_CASE: JSON.stringify(withAct ? { extra, setup, act, after } : { extra, setup }) });
}

// Call counts of the load and `setup` alone, once per setup.
const setupCounts = new Map();
function setupTrace(c) {
  const setup = `${c.extra ? 'extra' : 'main'}\n${c.setup || ''}`;
  if (!setupCounts.has(setup)) {
    const run = runChild(callBody(c, false), { trace: true });
    assert.equal(run.status, 0, `setup failed:\n${run.stderr}`);
    setupCounts.set(setup, traceCounts(run.stderr));
  }
  return setupCounts.get(setup);
}

function resolveFail(c) {
  const counts = setupTrace(c);
  return c.fail.map(([fn, nth, status]) => `${fn}:${(counts[fn] || 0) + nth}:${status}`).join(',');
}

// Every call-time case, for the coverage check at the end.
const CALL_CASES = [];

function callTable(title, cases) {
  CALL_CASES.push(...cases);
  describe(title, () => {
    for (const c of cases) {
      test(c.name, (t) => {
        const fail = resolveFail(c);
        t.diagnostic(`XXH_FAIL=${fail}`);
        const run = runChild(callBody(c), { fail });
        if (c.aborts) {
          assertAborted(run, c.aborts);
          return;
        }
        assertClean(run);
        const want = 'throws' in c ? { threw: c.throws } : { returned: c.returns };
        assert.deepEqual(run.result.result, want);
        assert.equal(run.result.after, true, `after: ${c.after}`);
      });
    }
  });
}

const CALL_INIT = 'Failed to initialize napi function call.';
// A string's test is its length in UTF-16 units (napi_get_value_string_utf16),
// which also bounds its UTF-8. One of up to 4096 units fits the stack buffer
// at 3 bytes a unit and is encoded there (napi_get_value_string_utf8 #1); a longer one
// into the environment's kept buffer, made on the first such string
// (napi_get_instance_data, napi_set_instance_data), also in one call. Past 64
// MiB at 3 bytes a unit, a string whose first 12 KiB encode one byte a unit
// is tried in the kept buffer (#1 that sample, #2 the encode); one longer
// than 64 Mi units is sized exactly (#1) and copied into a buffer of its own
// (#2). A sample that promised too much adds the sizing (#3) and copy (#4).
const LONG = 'const long = "x".repeat(5000);';
const BIG = 'const big = "a".repeat(23 * 1024 * 1024);';
const HUGE = 'const huge = "a".repeat(65 * 1024 * 1024);';
const MISLEADING = 'const misleading = "a".repeat(16384) + "\u4e2d".repeat(22 * 1024 * 1024);';
// What an act made of a string's hash, against the same bytes as a Buffer.
const sameAsBytes = (f, name) => `${f}(${name}) === ${f}(Buffer.from(${name}))`;
const TRUE = { type: 'boolean', value: true };
const H32 = 'const h = new m.Xxh32(3); h.update("ab");';
const H64 = 'const h = new m.Xxh64(3n); h.update("ab");';
const H3 = 'const h = m.xxh3.Xxh3.withSeed(5n); h.update("ab");';
const H3S = 'const h = m.xxh3.Xxh3.withSecret(secret); h.update("ab");';

callTable('reading the call', [
  { name: 'napi_get_cb_info in a one-shot', act: 'm.xxh32("abc")', fail: [['napi_get_cb_info', 1, 9]],
    throws: error('GenericFailure', CALL_INIT) },
  { name: 'napi_get_cb_info in xxh3.xxh128WithSecret', act: 'm.xxh3.xxh128WithSecret("abc", secret)',
    fail: [['napi_get_cb_info', 1, 1]], throws: error('InvalidArg', CALL_INIT) },
  { name: 'napi_get_cb_info in a method', setup: H64, act: 'h.update("cd")', fail: [['napi_get_cb_info', 1, 1]],
    throws: error('InvalidArg', CALL_INIT), after: 'h.digest() === m.xxh64("ab", 3n)' },
  { name: 'napi_get_cb_info in digest', setup: H3, act: 'h.digest()', fail: [['napi_get_cb_info', 1, 9]],
    throws: error('GenericFailure', CALL_INIT) },
  { name: 'napi_get_cb_info in a constructor', act: 'new m.Xxh32(1)', fail: [['napi_get_cb_info', 1, 9]],
    throws: error('GenericFailure', CALL_INIT) },
  { name: 'napi_get_cb_info in a factory', act: 'm.xxh3.Xxh3.withSecret(secret)',
    fail: [['napi_get_cb_info', 1, 23]], throws: error('Unknown', CALL_INIT) },
  { name: 'napi_get_new_target in a constructor', act: 'new m.Xxh64(1n)', fail: [['napi_get_new_target', 1, 9]],
    throws: error('GenericFailure', CALL_INIT) },
]);

// Whatever the order, napi_get_typedarray_info is itself the test for a
// Uint8Array, and a string's length is asked only once it failed. A failure while
// trying one input type is not reported: the next type is tried, and the
// input error names both.
callTable('hash input', [
  { name: 'napi_get_typedarray_info (xxh32, Buffer)', act: 'm.xxh32(Buffer.from("abc"))',
    fail: [['napi_get_typedarray_info', 1, 9]], throws: error('InvalidArg', INPUT_BYTES_FIRST) },
  { name: 'napi_get_typedarray_info (Xxh64 update, Buffer)', setup: H64, act: 'h.update(Buffer.from("cd"))',
    fail: [['napi_get_typedarray_info', 1, 2]], throws: error('InvalidArg', INPUT_STRING_FIRST),
    after: 'h.digest() === m.xxh64("ab", 3n)' },
  // Success with nothing written leaves the element type unset: never taken for a Uint8Array.
  { name: 'napi_get_typedarray_info claims success without info', act: 'm.xxh32(bytes)',
    fail: [['napi_get_typedarray_info', 1, 0]], throws: error('InvalidArg', INPUT_BYTES_FIRST) },
  { name: 'napi_get_typedarray_info (xxh64, bytes)', act: 'm.xxh64(bytes)',
    fail: [['napi_get_typedarray_info', 1, 9]], throws: error('InvalidArg', INPUT_BYTES_FIRST) },
  { name: 'napi_get_typedarray_info (xxh3.xxh128, bytes)', act: 'm.xxh3.xxh128(bytes)',
    fail: [['napi_get_typedarray_info', 1, 19]], throws: error('InvalidArg', INPUT_STRING_FIRST) },
  { name: 'napi_get_value_string_utf16 (xxh3.xxh128, string)', act: 'm.xxh3.xxh128("abc")',
    fail: [['napi_get_value_string_utf16', 1, 9]], throws: error('InvalidArg', INPUT_STRING_FIRST) },
  { name: 'napi_get_value_string_utf16 (xxh32, string)', act: 'm.xxh32("abc")',
    fail: [['napi_get_value_string_utf16', 1, 1]], throws: error('InvalidArg', INPUT_BYTES_FIRST) },
  { name: 'napi_get_value_string_utf16 in update leaves the state as it was', setup: H3, act: 'h.update("cd")',
    fail: [['napi_get_value_string_utf16', 1, 9]], throws: error('InvalidArg', INPUT_STRING_FIRST),
    after: 'h.digest() === m.xxh3.xxh64("ab", 5n)' },
  { name: 'napi_get_value_string_utf16, long string (xxh32)', setup: LONG, act: 'm.xxh32(long)',
    fail: [['napi_get_value_string_utf16', 1, 9]], throws: error('InvalidArg', INPUT_BYTES_FIRST) },
  { name: 'napi_get_value_string_utf16, long string (xxh3.xxh128)', setup: LONG, act: 'm.xxh3.xxh128(long)',
    fail: [['napi_get_value_string_utf16', 1, 3]], throws: error('InvalidArg', INPUT_STRING_FIRST) },
  // Success with no length written reads as the empty string's 0: whatever
  // then does not fit where 0 units would is sized exactly, never cut.
  { name: 'napi_get_value_string_utf16 claims success without a length, short string', act: sameAsBytes('m.xxh32', '"abc"'),
    fail: [['napi_get_value_string_utf16', 1, 0]], returns: TRUE },
  { name: 'napi_get_value_string_utf16 claims success without a length, long string', setup: LONG,
    act: sameAsBytes('m.xxh3.xxh128', 'long'), fail: [['napi_get_value_string_utf16', 1, 0]], returns: TRUE },
  { name: 'napi_get_value_string_utf8 into the inline buffer (xxh32)', act: 'm.xxh32("abc")',
    fail: [['napi_get_value_string_utf8', 1, 3]], throws: error('InvalidArg', INPUT_BYTES_FIRST) },
  { name: 'napi_get_value_string_utf8 into the inline buffer (xxh3.xxh128)', act: 'm.xxh3.xxh128("abc")',
    fail: [['napi_get_value_string_utf8', 1, 9]], throws: error('InvalidArg', INPUT_STRING_FIRST) },
  { name: 'napi_get_value_string_utf8 into the kept buffer (xxh32)', setup: LONG, act: 'm.xxh32(long)',
    fail: [['napi_get_value_string_utf8', 1, 9]], throws: error('InvalidArg', INPUT_BYTES_FIRST) },
  { name: 'napi_get_value_string_utf8 into the kept buffer (xxh3.xxh128)', setup: LONG, act: 'm.xxh3.xxh128(long)',
    fail: [['napi_get_value_string_utf8', 1, 9]], throws: error('InvalidArg', INPUT_STRING_FIRST) },
  // The sample only decides where to encode: without it, the string is sized exactly.
  { name: 'napi_get_value_string_utf8 sampling a big string', setup: BIG, act: sameAsBytes('m.xxh3.xxh128', 'big'),
    fail: [['napi_get_value_string_utf8', 1, 9]], returns: TRUE },
  { name: 'napi_get_value_string_utf8 encoding a big string', setup: BIG, act: 'm.xxh32(big)',
    fail: [['napi_get_value_string_utf8', 2, 9]], throws: error('InvalidArg', INPUT_BYTES_FIRST) },
  { name: 'napi_get_value_string_utf8 sizing a huge string', setup: HUGE, act: 'm.xxh3.xxh128(huge)',
    fail: [['napi_get_value_string_utf8', 1, 9]], throws: error('InvalidArg', INPUT_STRING_FIRST) },
  { name: 'napi_get_value_string_utf8 copying a huge string', setup: HUGE, act: 'm.xxh32(huge)',
    fail: [['napi_get_value_string_utf8', 2, 9]], throws: error('InvalidArg', INPUT_BYTES_FIRST) },
  { name: 'napi_get_value_string_utf8 sizing after a misleading sample', setup: MISLEADING, act: 'm.xxh64(misleading)',
    fail: [['napi_get_value_string_utf8', 3, 9]], throws: error('InvalidArg', INPUT_BYTES_FIRST) },
  { name: 'napi_get_value_string_utf16 in update leaves the state as it was, long string', setup: H32 + LONG,
    act: 'h.update(long)', fail: [['napi_get_value_string_utf16', 1, 9]],
    throws: error('InvalidArg', INPUT_STRING_FIRST),
    after: 'h.digest() === m.xxh32("ab", 3)' },
  { name: 'napi_get_value_string_utf8 into the kept buffer in update leaves the state as it was', setup: H64 + LONG,
    act: 'h.update(long)', fail: [['napi_get_value_string_utf8', 1, 9]],
    throws: error('InvalidArg', INPUT_STRING_FIRST),
    after: 'h.digest() === m.xxh64("ab", 3n)' },
]);

// Without an environment record a long string still hashes, in a buffer of
// the call's own; a later call makes the record after all.
callTable('the kept string buffer', [
  { name: 'napi_get_instance_data', setup: LONG, act: sameAsBytes('m.xxh32', 'long'),
    fail: [['napi_get_instance_data', 1, 9]], returns: TRUE },
  { name: 'napi_get_instance_data in update', setup: H64 + LONG, act: 'h.update(long).digest() === m.xxh64("ab" + long, 3n)',
    fail: [['napi_get_instance_data', 1, 9]], returns: TRUE },
  { name: 'napi_set_instance_data, then a call that makes the record', setup: LONG,
    act: `${sameAsBytes('m.xxh3.xxh64', 'long')} && ${sameAsBytes('m.xxh3.xxh128', 'long')}`,
    fail: [['napi_set_instance_data', 1, 9]], returns: TRUE },
]);

// In a one-shot the input's own napi_get_typedarray_info, string or not, is call 1.
callTable('secrets', [
  { name: 'xxh3.xxh64WithSecret after a string input', act: 'm.xxh3.xxh64WithSecret("abc", secret)',
    fail: [['napi_get_typedarray_info', 2, 19]], throws: error('ArrayBufferExpected', 'Get TypedArray info failed') },
  { name: 'xxh3.xxh128WithSecret after a Uint8Array input', act: 'm.xxh3.xxh128WithSecret(bytes, secret)',
    fail: [['napi_get_typedarray_info', 2, 9]], throws: error('GenericFailure', 'Get TypedArray info failed') },
  { name: 'Xxh3.withSecret', act: 'm.xxh3.Xxh3.withSecret(secret)', fail: [['napi_get_typedarray_info', 1, 1]],
    throws: error('InvalidArg', 'Get TypedArray info failed') },
  { name: 'an out-of-range status', act: 'm.xxh3.xxh64WithSecret("abc", secret)',
    fail: [['napi_get_typedarray_info', 2, -1]], throws: error('Unknown', 'Get TypedArray info failed') },
  // Success with nothing written leaves the element type at Int8Array's 0.
  { name: 'napi_get_typedarray_info claims success without info', act: 'm.xxh3.Xxh3.withSecret(secret)',
    fail: [['napi_get_typedarray_info', 1, 0]], throws: error('InvalidArg', 'Expected Uint8Array, got 0') },
]);

const U32_TYPE = 'Failed to convert napi value into `optional uint32`';
const BIGINT_TYPE = 'Failed to convert napi value into `optional BigInt`';
const U32_VALUE = 'Failed to convert napi value Number into `uint32`';

// A seed's napi_typeof comes only after its conversion failed, so these pass
// seeds that fail it: undefined and null, which would read as absent, and
// values of the wrong type. No input spends a napi_typeof (a string's test
// is its length).
callTable('seeds', [
  { name: 'napi_typeof, xxh32 undefined seed', act: 'm.xxh32(bytes, undefined)', fail: [['napi_typeof', 1, 9]],
    throws: error('GenericFailure', U32_TYPE) },
  { name: 'napi_typeof, Xxh32 constructor string seed', act: 'new m.Xxh32("7")', fail: [['napi_typeof', 1, 1]],
    throws: error('InvalidArg', U32_TYPE) },
  { name: 'napi_typeof, Xxh32 reset null seed', setup: H32, act: 'h.reset(null)', fail: [['napi_typeof', 1, 9]],
    throws: error('GenericFailure', U32_TYPE), after: 'h.digest() === m.xxh32("ab", 3)' },
  { name: 'napi_typeof, xxh32 seed after a string input', act: 'm.xxh32("abc", 7n)', fail: [['napi_typeof', 1, 9]],
    throws: error('GenericFailure', U32_TYPE) },
  { name: 'napi_typeof, xxh64 undefined seed', act: 'm.xxh64(bytes, undefined)', fail: [['napi_typeof', 1, 9]],
    throws: error('GenericFailure', BIGINT_TYPE) },
  { name: 'napi_typeof, xxh3.xxh64 number seed', act: 'm.xxh3.xxh64(bytes, 7)', fail: [['napi_typeof', 1, 17]],
    throws: error('BigintExpected', BIGINT_TYPE) },
  { name: 'napi_typeof, xxh3.xxh128 seed after a string input', act: 'm.xxh3.xxh128("abc", null)',
    fail: [['napi_typeof', 1, 9]], throws: error('GenericFailure', BIGINT_TYPE) },
  { name: 'napi_typeof, Xxh64 reset null seed', setup: H64, act: 'h.reset(null)', fail: [['napi_typeof', 1, 5]],
    throws: error('FunctionExpected', BIGINT_TYPE), after: 'h.digest() === m.xxh64("ab", 3n)' },
  { name: 'napi_typeof, Xxh3.withSeed undefined seed', act: 'm.xxh3.Xxh3.withSeed(undefined)',
    fail: [['napi_typeof', 1, 9]], throws: error('GenericFailure', BIGINT_TYPE) },
  { name: 'napi_get_value_uint32, xxh32', act: 'm.xxh32(bytes, 7)', fail: [['napi_get_value_uint32', 1, 9]],
    throws: error('GenericFailure', U32_VALUE) },
  { name: 'napi_get_value_uint32, xxh32, string input', act: 'm.xxh32("abc", 7)',
    fail: [['napi_get_value_uint32', 1, 6]], throws: error('NumberExpected', U32_VALUE) },
  { name: 'napi_get_value_uint32, Xxh32 constructor', act: 'new m.Xxh32(7)',
    fail: [['napi_get_value_uint32', 1, 1000]], throws: error('Unknown', U32_VALUE) },
  { name: 'napi_get_value_uint32, Xxh32 reset', setup: H32, act: 'h.reset(7)',
    fail: [['napi_get_value_uint32', 1, 9]], throws: error('GenericFailure', U32_VALUE),
    after: 'h.digest() === m.xxh32("ab", 3)' },
  // A failed conversion's napi_typeof failing too: its status is the one reported.
  { name: 'napi_get_value_uint32, then its napi_typeof', act: 'm.xxh32(bytes, 7)',
    fail: [['napi_get_value_uint32', 1, 9], ['napi_typeof', 1, 3]], throws: error('StringExpected', U32_TYPE) },
  { name: 'napi_get_value_bigint_words, then its napi_typeof', act: 'm.xxh3.xxh64(bytes, 7n)',
    fail: [['napi_get_value_bigint_words', 1, 9], ['napi_typeof', 1, 3]],
    throws: error('StringExpected', BIGINT_TYPE) },
  { name: 'napi_get_value_bigint_words, xxh64', act: 'm.xxh64(bytes, 7n)',
    fail: [['napi_get_value_bigint_words', 1, 17]], throws: error('BigintExpected', '') },
  { name: 'napi_get_value_bigint_words, xxh3.xxh128', act: 'm.xxh3.xxh128("abc", 7n)',
    fail: [['napi_get_value_bigint_words', 1, 9]], throws: error('GenericFailure', '') },
  { name: 'napi_get_value_bigint_words, Xxh64 constructor', act: 'new m.Xxh64(7n)',
    fail: [['napi_get_value_bigint_words', 1, 1]], throws: error('InvalidArg', '') },
  { name: 'napi_get_value_bigint_words, Xxh64 reset', setup: H64, act: 'h.reset(7n)',
    fail: [['napi_get_value_bigint_words', 1, 9]], throws: error('GenericFailure', ''),
    after: 'h.digest() === m.xxh64("ab", 3n)' },
  { name: 'napi_get_value_bigint_words, Xxh3.withSeed', act: 'm.xxh3.Xxh3.withSeed(7n)',
    fail: [['napi_get_value_bigint_words', 1, 9]], throws: error('GenericFailure', '') },
]);

const U32_RESULT = 'Failed to convert `uint32` into napi value';
const UNDEFINED_RESULT = 'Failed to create napi undefined value';

callTable('results', [
  { name: 'napi_create_uint32, xxh32', act: 'm.xxh32("abc")', fail: [['napi_create_uint32', 1, 9]],
    throws: error('GenericFailure', U32_RESULT) },
  { name: 'napi_create_uint32, Xxh32 digest', setup: H32, act: 'h.digest()', fail: [['napi_create_uint32', 1, 1]],
    throws: error('InvalidArg', U32_RESULT), after: 'h.digest() === m.xxh32("ab", 3)' },
  { name: 'napi_create_bigint_uint64, xxh64', act: 'm.xxh64("abc")', fail: [['napi_create_bigint_uint64', 1, 9]],
    throws: error('GenericFailure', '') },
  { name: 'napi_create_bigint_uint64, xxh3.xxh64WithSecret', act: 'm.xxh3.xxh64WithSecret("abc", secret)',
    fail: [['napi_create_bigint_uint64', 1, 9]], throws: error('GenericFailure', '') },
  { name: 'napi_create_bigint_uint64, Xxh64 digest', setup: H64, act: 'h.digest()',
    fail: [['napi_create_bigint_uint64', 1, 22]], throws: error('NoExternalBuffersAllowed', '') },
  { name: 'napi_create_bigint_uint64, Xxh3 digest', setup: H3, act: 'h.digest()',
    fail: [['napi_create_bigint_uint64', 1, 9]], throws: error('GenericFailure', ''),
    after: 'h.digest() === m.xxh3.xxh64("ab", 5n)' },
  { name: 'napi_create_bigint_words, xxh3.xxh128', act: 'm.xxh3.xxh128("abc")',
    fail: [['napi_create_bigint_words', 1, 9]], throws: error('GenericFailure', '') },
  { name: 'napi_create_bigint_words, xxh3.xxh128WithSecret', act: 'm.xxh3.xxh128WithSecret(bytes, secret)',
    fail: [['napi_create_bigint_words', 1, 1]], throws: error('InvalidArg', '') },
  // reset has already happened when its return value is made.
  { name: 'napi_get_undefined, Xxh32 reset', setup: H32, act: 'h.reset(9)', fail: [['napi_get_undefined', 1, 9]],
    throws: error('GenericFailure', UNDEFINED_RESULT), after: 'h.digest() === m.xxh32("", 9)' },
  { name: 'napi_get_undefined, Xxh64 reset', setup: H64, act: 'h.reset()', fail: [['napi_get_undefined', 1, 9]],
    throws: error('GenericFailure', UNDEFINED_RESULT), after: 'h.digest() === m.xxh64("")' },
  { name: 'napi_get_undefined, seeded Xxh3 reset', setup: H3, act: 'h.reset()', fail: [['napi_get_undefined', 1, 9]],
    throws: error('GenericFailure', UNDEFINED_RESULT), after: 'h.digest() === m.xxh3.xxh64("", 5n)' },
  { name: 'napi_get_undefined, secret Xxh3 reset', setup: H3S, act: 'h.reset()',
    fail: [['napi_get_undefined', 1, 2]], throws: error('ObjectExpected', UNDEFINED_RESULT),
    after: 'h.digest() === m.xxh3.xxh64WithSecret("", secret)' },
]);

const unwrapError = (klass, code) =>
  error(code, `Failed to unwrap exclusive reference of \`${klass}\` type from napi value`);
const initError = (name, code) => error(code, `Failed to initialize class \`${name}\``);
const THROWING_SUBCLASS = 'class S extends m.xxh3.Xxh3 { constructor() { super(); throw new RangeError("from S"); } }';
// A factory on S runs napi_get_new_target twice before the inner Xxh32
// constructs: once for Xxh3's own skipped construction, once to see that the
// inner one is not the factory's. The inner constructor's own check is the third.
const BUILDING_SUBCLASS = 'class S extends m.xxh3.Xxh3 { constructor() { super(); this.inner = new m.Xxh32(1); } }';

callTable('native state', [
  { name: 'napi_unwrap, Xxh32 update', setup: H32, act: 'h.update("cd")', fail: [['napi_unwrap', 1, 9]],
    throws: unwrapError('Xxh32', 'GenericFailure'), after: 'h.digest() === m.xxh32("ab", 3)' },
  { name: 'napi_unwrap, Xxh32 reset', setup: H32, act: 'h.reset()', fail: [['napi_unwrap', 1, 1]],
    throws: unwrapError('Xxh32', 'InvalidArg'), after: 'h.digest() === m.xxh32("ab", 3)' },
  { name: 'napi_unwrap, Xxh64 digest', setup: H64, act: 'h.digest()', fail: [['napi_unwrap', 1, 2]],
    throws: unwrapError('Xxh64', 'ObjectExpected'), after: 'h.digest() === m.xxh64("ab", 3n)' },
  { name: 'napi_unwrap, Xxh64 update', setup: H64, act: 'h.update(bytes)', fail: [['napi_unwrap', 1, 9]],
    throws: unwrapError('Xxh64', 'GenericFailure'), after: 'h.digest() === m.xxh64("ab", 3n)' },
  { name: 'napi_unwrap, Xxh3 update', setup: H3, act: 'h.update("cd")', fail: [['napi_unwrap', 1, 9]],
    throws: unwrapError('Xxh3', 'GenericFailure'), after: 'h.digest() === m.xxh3.xxh64("ab", 5n)' },
  { name: 'napi_unwrap, Xxh3 reset', setup: H3S, act: 'h.reset()', fail: [['napi_unwrap', 1, 1000]],
    throws: unwrapError('Xxh3', 'Unknown'), after: 'h.digest() === m.xxh3.xxh64WithSecret("ab", secret)' },
  { name: 'napi_wrap, Xxh32 constructor', act: 'new m.Xxh32(1)', fail: [['napi_wrap', 1, 9]],
    throws: initError('constructor', 'GenericFailure') },
  { name: 'napi_wrap, Xxh64 constructor', act: 'new m.Xxh64(1n)', fail: [['napi_wrap', 1, 1]],
    throws: initError('constructor', 'InvalidArg') },
  { name: 'napi_wrap, Xxh3.withSeed', act: 'm.xxh3.Xxh3.withSeed(1n)', fail: [['napi_wrap', 1, 9]],
    throws: initError('withSeed', 'GenericFailure') },
  { name: 'napi_wrap, Xxh3.withSecret', act: 'm.xxh3.Xxh3.withSecret(secret)', fail: [['napi_wrap', 1, 1]],
    throws: initError('withSecret', 'InvalidArg') },
  { name: 'napi_new_instance, Xxh3.withSeed', act: 'm.xxh3.Xxh3.withSeed(1n)', fail: [['napi_new_instance', 1, 9]],
    throws: error('GenericFailure', 'Failed to create instance of class `withSeed`') },
  { name: 'napi_new_instance, Xxh3.withSecret', act: 'm.xxh3.Xxh3.withSecret(secret)',
    fail: [['napi_new_instance', 1, 5]],
    throws: error('FunctionExpected', 'Failed to create instance of class `withSecret`') },
  // napi_pending_exception with none pending: the factory clears and
  // re-throws "the" exception, which is undefined.
  { name: 'napi_new_instance claiming a pending exception throws undefined', act: 'm.xxh3.Xxh3.withSeed(1n)',
    fail: [['napi_new_instance', 1, 10]], throws: describeThrown(undefined) },
  { name: 'a subclass constructor that throws: its exception reaches the caller', setup: THROWING_SUBCLASS,
    act: 'S.withSeed(1n)', fail: [], throws: describeThrown(new RangeError('from S')) },
  // Left pending by Node, it reaches the caller all the same.
  { name: 'a subclass constructor that throws, and napi_get_and_clear_last_exception fails',
    setup: THROWING_SUBCLASS, act: 'S.withSecret(secret)', fail: [['napi_get_and_clear_last_exception', 1, 9]],
    throws: describeThrown(new RangeError('from S')) },
  // Without new.target the construction is not taken for the factory's own:
  // Xxh3's constructor then refuses, and that refusal reaches the caller
  // rather than a hasher with no state.
  { name: 'napi_get_new_target in a factory: the constructor refuses loudly', act: 'm.xxh3.Xxh3.withSeed(1n)',
    fail: [['napi_get_new_target', 1, 9]],
    throws: error(null, 'Class contains no `constructor`, can not new it!') },
  { name: 'napi_strict_equals in a factory: the constructor refuses loudly', act: 'm.xxh3.Xxh3.withSeed(1n)',
    fail: [['napi_strict_equals', 1, 9]],
    throws: error(null, 'Class contains no `constructor`, can not new it!') },
  // Xxh32's constructor, taking the factory's construction for a plain one,
  // wraps a state of its own; the factory's wrap then fails instead.
  { name: 'napi_strict_equals in a factory on Xxh32: the factory cannot wrap', act: 'm.xxh3.Xxh3.withSeed.call(m.Xxh32, 1n)',
    fail: [['napi_strict_equals', 1, 9]], throws: error('InvalidArg', 'Failed to initialize class `withSeed`') },
  { name: 'a hasher made by a subclass constructor during a factory has its own state', setup: BUILDING_SUBCLASS,
    act: 'S.withSeed(2n)', fail: [], returns: { type: 'object', ctor: 'S' },
    after: 'r.inner.update("ab").digest() === m.xxh32("ab", 1) && r.update("ab").digest() === m.xxh3.xxh64("ab", 2n)' },
  { name: 'napi_get_new_target in a constructor a factory runs: its error reaches the caller',
    setup: BUILDING_SUBCLASS, act: 'S.withSeed(2n)', fail: [['napi_get_new_target', 3, 9]],
    throws: error('GenericFailure', CALL_INIT) },
]);

// A state is tracked with a weak reference to its object (napi_wrap's
// result), so that a sweep, due once 4096 states were made, frees the states
// of collected objects at once: napi_get_reference_value reads the reference
// (first of the oldest state made since the last sweep, which tells whether
// the collector has run: here it has, so the sweep follows), and
// napi_delete_reference withdraws the finalizer Node has queued. The first
// state of an environment asks which runtime this is (napi_get_node_version).
// Any of those failing leaves a state to its finalizer, as before: the
// hashers work all the same and the child exits cleanly. The sweep's act
// makes 4000 hashers the collector then takes, and 96 more kept.
const SWEEP = `(() => {
  require("v8").setFlagsFromString("--expose-gc");
  const gc = require("vm").runInNewContext("gc");
  for (let i = 0; i < 4000; i++) new m.Xxh32(i).update("x");
  gc();
  const keep = [];
  for (let i = 0; i < 96; i++) keep.push(new m.Xxh32(i));
  return keep.every((h, i) => h.update("ab").digest() === m.xxh32("ab", i));
})()`;
const HASHES = 'new m.Xxh32(1).update("ab").digest() === m.xxh32("ab", 1)';

callTable('tracked states', [
  { name: 'napi_get_node_version: states left to their finalizers', act: HASHES,
    fail: [['napi_get_node_version', 1, 9]], returns: TRUE },
  { name: 'napi_get_instance_data in a constructor', act: HASHES, fail: [['napi_get_instance_data', 1, 9]],
    returns: TRUE },
  { name: 'napi_set_instance_data in a factory', act: 'm.xxh3.Xxh3.withSeed(2n).update("ab").digest() === m.xxh3.xxh64("ab", 2n)',
    fail: [['napi_set_instance_data', 1, 9]], returns: TRUE },
  { name: 'napi_get_reference_value looking at the oldest new state: swept all the same', act: SWEEP,
    fail: [['napi_get_reference_value', 1, 9]], returns: TRUE },
  { name: 'napi_get_reference_value in a sweep: that state stays', act: SWEEP, fail: [['napi_get_reference_value', 2, 9]],
    returns: TRUE },
  { name: 'napi_delete_reference in a sweep: that state stays for its finalizer', act: SWEEP,
    fail: [['napi_delete_reference', 1, 9]], returns: TRUE },
  { name: 'napi_delete_reference in the finalizer as the environment ends: ignored', act: HASHES,
    fail: [['napi_delete_reference', 1, 9]], returns: TRUE },
]);

// throw_error ignores failures of its own calls, having nothing left to
// report them with: the caller gets a partial error or nothing at all.
callTable('reporting an error', [
  { name: 'napi_create_string_utf8 for the code: an Error without code', act: 'm.xxh32(42)',
    fail: [['napi_create_string_utf8', 1, 9]], throws: error(null, INPUT_BYTES_FIRST) },
  { name: 'napi_create_string_utf8 for the message: nothing thrown', act: 'm.xxh32(42)',
    fail: [['napi_create_string_utf8', 2, 9]], returns: UNDEFINED },
  { name: 'napi_create_error: nothing thrown', act: 'm.xxh3.xxh64(bytes, "7")', fail: [['napi_create_error', 1, 9]],
    returns: UNDEFINED },
  { name: 'napi_throw: nothing thrown', act: 'm.xxh3.xxh128WithSecret("abc", bytes)', fail: [['napi_throw', 1, 9]],
    returns: UNDEFINED },
  // A constructor that reports nothing leaves `new` with an object holding no state.
  { name: 'napi_throw in a constructor: an object without state', act: 'new m.Xxh32("7")',
    fail: [['napi_throw', 1, 9]], returns: { type: 'object', ctor: 'Xxh32' },
    after: 'outcome(() => r.digest()).threw.message.startsWith("Failed to unwrap exclusive reference of `Xxh32`")' },
  { name: 'napi_throw_error for `new Xxh3()`: an object without state', act: 'new m.xxh3.Xxh3()',
    fail: [['napi_throw_error', 1, 9]], returns: { type: 'object', ctor: 'Xxh3' },
    after: 'outcome(() => r.update("a")).threw.message.startsWith("Failed to unwrap exclusive reference of `Xxh3`")' },
]);

// A status of napi_pending_exception means "already thrown": the module
// throws nothing more, and with nothing actually pending the call returns
// undefined.
callTable('napi_pending_exception where none is pending', [
  { name: 'napi_get_value_uint32', act: 'm.xxh32(bytes, 7)', fail: [['napi_get_value_uint32', 1, 10]],
    returns: UNDEFINED },
  { name: 'napi_get_value_bigint_words', act: 'm.xxh64(bytes, 7n)', fail: [['napi_get_value_bigint_words', 1, 10]],
    returns: UNDEFINED },
  { name: 'napi_get_typedarray_info for a secret', act: 'm.xxh3.xxh64WithSecret("abc", secret)',
    fail: [['napi_get_typedarray_info', 2, 10]], returns: UNDEFINED },
  { name: 'napi_typeof for a seed', act: 'm.xxh32(bytes, "7")', fail: [['napi_typeof', 1, 10]], returns: UNDEFINED },
  { name: 'napi_create_uint32', act: 'm.xxh32("abc")', fail: [['napi_create_uint32', 1, 10]], returns: UNDEFINED },
  { name: 'napi_unwrap: the state is untouched', setup: H32, act: 'h.update("cd")', fail: [['napi_unwrap', 1, 10]],
    returns: UNDEFINED, after: 'h.digest() === m.xxh32("ab", 3)' },
  { name: 'napi_wrap in a factory', act: 'm.xxh3.Xxh3.withSeed(1n)', fail: [['napi_wrap', 1, 10]],
    returns: UNDEFINED },
]);

// When an error cannot be reported safely the module aborts and says why.
callTable('fatal', [
  { name: 'napi_is_exception_pending in a call', act: 'm.xxh32(42)', fail: [['napi_is_exception_pending', 1, 9]],
    aborts: /Check exception status failed: status 9 \(expected napi_ok, 0\)/ },
  { name: 'napi_is_exception_pending with an out-of-range status', act: 'new m.Xxh64("x")',
    fail: [['napi_is_exception_pending', 1, 1000]], aborts: /Check exception status failed: status 1000\b/ },
]);

// Xxh128 of the extra add-on: the same layers, so the same failures, with its
// own class name, and its 128-bit digest made by napi_create_bigint_words.
const W = 'const h = x.Xxh128.withSeed(5n); h.update("ab");';
const WS = 'const h = x.Xxh128.withSecret(secret); h.update("ab");';
const W_SUBCLASS = 'class S extends x.Xxh128 { constructor() { super(); throw new RangeError("from S"); } }';
const NO_CONSTRUCTOR = error(null, 'Class contains no `constructor`, can not new it!');
const extraCases = (cases) => cases.map((c) => ({ ...c, extra: true }));
callTable('Xxh128', extraCases([
  { name: 'napi_get_cb_info in Xxh128.withSeed', act: 'x.Xxh128.withSeed(1n)', fail: [['napi_get_cb_info', 1, 9]],
    throws: error('GenericFailure', CALL_INIT) },
  { name: 'napi_get_cb_info in digest', setup: W, act: 'h.digest()', fail: [['napi_get_cb_info', 1, 1]],
    throws: error('InvalidArg', CALL_INIT), after: 'h.digest() === m.xxh3.xxh128("ab", 5n)' },
  { name: 'napi_get_value_bigint_words, Xxh128.withSeed', act: 'x.Xxh128.withSeed(7n)',
    fail: [['napi_get_value_bigint_words', 1, 9]], throws: error('GenericFailure', '') },
  { name: 'napi_typeof, Xxh128.withSeed null seed', act: 'x.Xxh128.withSeed(null)', fail: [['napi_typeof', 1, 9]],
    throws: error('GenericFailure', BIGINT_TYPE) },
  { name: 'napi_get_typedarray_info, Xxh128.withSecret', act: 'x.Xxh128.withSecret(secret)',
    fail: [['napi_get_typedarray_info', 1, 19]], throws: error('ArrayBufferExpected', 'Get TypedArray info failed') },
  { name: 'napi_get_typedarray_info in update leaves the state as it was', setup: W, act: 'h.update(bytes)',
    fail: [['napi_get_typedarray_info', 1, 9]], throws: error('InvalidArg', INPUT_STRING_FIRST),
    after: 'h.digest() === m.xxh3.xxh128("ab", 5n)' },
  { name: 'napi_get_value_string_utf8 in update leaves the state as it was', setup: WS, act: 'h.update("cd")',
    fail: [['napi_get_value_string_utf8', 1, 9]], throws: error('InvalidArg', INPUT_STRING_FIRST),
    after: 'h.digest() === m.xxh3.xxh128WithSecret("ab", secret)' },
  { name: 'napi_unwrap, Xxh128 update', setup: W, act: 'h.update("cd")', fail: [['napi_unwrap', 1, 9]],
    throws: unwrapError('Xxh128', 'GenericFailure'), after: 'h.digest() === m.xxh3.xxh128("ab", 5n)' },
  { name: 'napi_unwrap, Xxh128 digest', setup: W, act: 'h.digest()', fail: [['napi_unwrap', 1, 2]],
    throws: unwrapError('Xxh128', 'ObjectExpected'), after: 'h.digest() === m.xxh3.xxh128("ab", 5n)' },
  { name: 'napi_unwrap, Xxh128 reset', setup: WS, act: 'h.reset()', fail: [['napi_unwrap', 1, 1000]],
    throws: unwrapError('Xxh128', 'Unknown'), after: 'h.digest() === m.xxh3.xxh128WithSecret("ab", secret)' },
  { name: 'napi_create_bigint_words, Xxh128 digest', setup: W, act: 'h.digest()',
    fail: [['napi_create_bigint_words', 1, 9]], throws: error('GenericFailure', ''),
    after: 'h.digest() === m.xxh3.xxh128("ab", 5n)' },
  { name: 'napi_create_bigint_words with a pending-exception status: nothing thrown', setup: W, act: 'h.digest()',
    fail: [['napi_create_bigint_words', 1, 10]], returns: UNDEFINED },
  { name: 'napi_get_undefined, seeded Xxh128 reset', setup: W, act: 'h.reset()', fail: [['napi_get_undefined', 1, 9]],
    throws: error('GenericFailure', UNDEFINED_RESULT), after: 'h.digest() === m.xxh3.xxh128("", 5n)' },
  { name: 'napi_get_undefined, secret Xxh128 reset', setup: WS, act: 'h.reset()', fail: [['napi_get_undefined', 1, 2]],
    throws: error('ObjectExpected', UNDEFINED_RESULT), after: 'h.digest() === m.xxh3.xxh128WithSecret("", secret)' },
  { name: 'napi_new_instance, Xxh128.withSeed', act: 'x.Xxh128.withSeed(1n)', fail: [['napi_new_instance', 1, 9]],
    throws: error('GenericFailure', 'Failed to create instance of class `withSeed`') },
  { name: 'napi_wrap, Xxh128.withSecret', act: 'x.Xxh128.withSecret(secret)', fail: [['napi_wrap', 1, 1]],
    throws: initError('withSecret', 'InvalidArg') },
  { name: 'napi_wrap with a pending-exception status', act: 'x.Xxh128.withSeed(1n)', fail: [['napi_wrap', 1, 10]],
    returns: UNDEFINED },
  { name: 'napi_get_new_target in a factory: the constructor refuses loudly', act: 'x.Xxh128.withSecret(secret)',
    fail: [['napi_get_new_target', 1, 9]], throws: NO_CONSTRUCTOR },
  { name: 'napi_strict_equals in a factory: the constructor refuses loudly', act: 'x.Xxh128.withSeed(1n)',
    fail: [['napi_strict_equals', 1, 9]], throws: NO_CONSTRUCTOR },
  { name: 'a subclass constructor that throws, and napi_get_and_clear_last_exception fails', setup: W_SUBCLASS,
    act: 'S.withSeed(1n)', fail: [['napi_get_and_clear_last_exception', 1, 9]],
    throws: describeThrown(new RangeError('from S')) },
  { name: 'napi_throw_error for `new Xxh128()`: an object without state', act: 'new x.Xxh128()',
    fail: [['napi_throw_error', 1, 9]], returns: { type: 'object', ctor: 'Xxh128' },
    after: 'outcome(() => r.digest()).threw.message.startsWith("Failed to unwrap exclusive reference of `Xxh128`")' },
  { name: 'napi_create_error: nothing thrown', act: 'x.Xxh128.withSecret(bytes)', fail: [['napi_create_error', 1, 9]],
    returns: UNDEFINED },
  { name: 'napi_is_exception_pending in a call: fatal', act: 'x.Xxh128.withSeed("1")',
    fail: [['napi_is_exception_pending', 1, 9]], aborts: /Check exception status failed: status 9 \(expected napi_ok, 0\)/ },
]));

// File batches of the extra add-on: each Node-API step of starting one
// fails into a thrown error, with nothing queued; the steps of completing
// one (on the event loop, after the act) fail without a crash, the promise
// left unsettled.
const BATCH = 'const paths = Buffer.from("/etc/hostname\\0"); const out = new Uint8Array(48);';
const BATCH_ACT = 'x.hashFileBatch(paths, 1, 1, undefined, undefined, 4096, out)';
const PROMISE = { type: 'object', ctor: 'Promise' };
callTable('hashFileBatch', extraCases([
  { name: 'napi_get_value_uint32 (the count)', setup: BATCH, act: BATCH_ACT, fail: [['napi_get_value_uint32', 1, 9]],
    throws: error('GenericFailure', 'count must be a number') },
  { name: 'napi_create_reference (holding the records)', setup: BATCH, act: BATCH_ACT,
    fail: [['napi_create_reference', 1, 9]], throws: error('GenericFailure', 'Failed to hold the records') },
  { name: 'napi_create_promise', setup: BATCH, act: BATCH_ACT, fail: [['napi_create_promise', 1, 9]],
    throws: error('GenericFailure', 'Failed to create a promise') },
  { name: 'napi_create_async_work', setup: BATCH, act: BATCH_ACT, fail: [['napi_create_async_work', 1, 9]],
    throws: error('GenericFailure', 'Failed to create the work') },
  { name: 'napi_queue_async_work', setup: BATCH, act: BATCH_ACT, fail: [['napi_queue_async_work', 1, 9]],
    throws: error('GenericFailure', 'Failed to queue the work') },
  { name: 'napi_queue_async_work, then napi_delete_async_work', setup: BATCH, act: BATCH_ACT,
    fail: [['napi_queue_async_work', 1, 9], ['napi_delete_async_work', 1, 9]],
    throws: error('GenericFailure', 'Failed to queue the work') },
  { name: 'napi_resolve_deferred on completion', setup: BATCH, act: BATCH_ACT, fail: [['napi_resolve_deferred', 1, 9]],
    returns: PROMISE },
  { name: 'napi_get_undefined on completion', setup: BATCH, act: BATCH_ACT, fail: [['napi_get_undefined', 1, 9]],
    returns: PROMISE },
  { name: 'napi_delete_async_work on completion', setup: BATCH, act: BATCH_ACT, fail: [['napi_delete_async_work', 1, 9]],
    returns: PROMISE },
  { name: 'napi_delete_reference on completion', setup: BATCH, act: BATCH_ACT, fail: [['napi_delete_reference', 1, 9]],
    returns: PROMISE },
]));

// Load-time aborts. Each error goes through throw_error and is then taken
// aside; either step, failing to query or clear the exception, aborts with
// the status it met. throw_error itself finds an exception pending at load
// only when a napi_get_and_clear_last_exception claiming success (status 0)
// has left the previous one there, and the next failure is one of our own.
const ASIDE = (text, status) =>
  new RegExp(`^xxhash add-on: fatal: ${text}: status ${status} \\(expected napi_ok, 0\\)$`, 'm');
const LOAD_FATAL = [
  { name: 'napi_is_exception_pending reporting the error', fail: `${at('xxh32', 'napi_create_function', 9)},napi_is_exception_pending:1:1`,
    aborts: /Check exception status failed: status 1 \(expected napi_ok, 0\)/ },
  { name: 'napi_is_exception_pending taking the error aside',
    fail: `${at('xxh32', 'napi_create_function', 9)},napi_is_exception_pending:2:1`, aborts: ASIDE('Check exception status failed', 1) },
  { name: 'napi_is_exception_pending taking a class error aside, out-of-range status',
    fail: `${at('Xxh32', 'napi_define_class', 9)},napi_is_exception_pending:2:-1`, aborts: ASIDE('Check exception status failed', -1) },
  { name: 'napi_get_and_clear_last_exception taking the error aside',
    fail: `${at('xxh32', 'napi_create_function', 9)},napi_get_and_clear_last_exception:1:9`,
    aborts: ASIDE('Get and clear last exception failed', 9) },
  { name: 'napi_get_and_clear_last_exception taking the last error aside',
    fail: `${at(LOAD_ORDER[LOAD_ORDER.length - 1], 'napi_set_named_property', 9)},napi_get_and_clear_last_exception:1:1000`,
    aborts: ASIDE('Get and clear last exception failed', 1000) },
  { name: 'napi_get_and_clear_last_exception with an exception pending',
    fail: `${at('xxh32', 'napi_create_function', 9)},napi_get_and_clear_last_exception:1:0,` +
      `${at('xxh64', 'napi_create_function', 1)},napi_get_and_clear_last_exception:2:9`,
    aborts: /Get and clear last exception failed: status 9 \(expected napi_ok, 0\)/ },
  { name: 'napi_get_and_clear_last_exception, out-of-range status',
    fail: `${at('Xxh32', 'napi_define_class', 9)},napi_get_and_clear_last_exception:1:0,` +
      `${at('Xxh32', 'napi_set_named_property', 9)},napi_get_and_clear_last_exception:2:-1`,
    aborts: /Get and clear last exception failed: status -1 \(expected napi_ok, 0\)/ },
  // The same with throw_error's napi_is_exception_pending (the third) failing instead.
  { name: 'napi_is_exception_pending reporting an error while one is pending',
    fail: `${at('xxh32', 'napi_create_function', 9)},napi_get_and_clear_last_exception:1:0,` +
      `${at('xxh64', 'napi_create_function', 1)},napi_is_exception_pending:3:5`,
    aborts: /Check exception status failed: status 5 \(expected napi_ok, 0\)/ },
  // The last probe's refusal, taken aside as a load error is.
  { name: 'napi_is_exception_pending taking the probe\'s refusal aside', fail: probe('refusal pending', 'napi_is_exception_pending', 1),
    aborts: ASIDE('Check exception status failed', 1) },
  { name: 'napi_get_and_clear_last_exception taking the probe\'s refusal aside',
    fail: probe('refusal cleared', 'napi_get_and_clear_last_exception', 9),
    aborts: ASIDE('Get and clear last exception failed', 9) },
];

// The probes that end a load (their calls follow the rows'). A failed one
// leaves Node's behaviour assumed, and the load is as clean as ever. A
// napi_get_value_uint32 that claims success for undefined is what a runtime
// that converts any value gives: the module then asks a seed's type first,
// and still behaves as it does under Node.
const PROBE_CASES = [
  { name: 'no undefined to probe with', fail: probe('undefined', 'napi_get_undefined', 9) },
  { name: 'the function to call without new cannot be made', fail: probe('function', 'napi_create_function', 9) },
  { name: 'the call without new fails', fail: probe('call without new', 'napi_call_function', 9) },
  { name: 'new.target cannot be had', fail: probe('new.target', 'napi_get_new_target', 9) },
  { name: 'the class whose method is called cannot be made', fail: probe('class', 'napi_define_class', 9) },
  { name: 'its prototype cannot be had', fail: probe('prototype', 'napi_get_named_property', 9) },
  { name: 'its method cannot be had', fail: probe('method', 'napi_get_named_property', 9) },
  { name: 'the method call fails without an exception', fail: probe('method call', 'napi_call_function', 9) },
  { name: 'napi_get_value_uint32 converts undefined', fail: probe('seed conversion', 'napi_get_value_uint32', 0) },
];
// As a runtime whose methods take any receiver: the probe's method call
// claims success (the call napi_throw_type_error then makes fails, in the
// second).
const RECEIVER_FAILS = [probe('method call', 'napi_call_function', 0),
  `${probe('method call', 'napi_call_function', 0)},napi_throw_type_error:1:9`];
// Seeds, constructors and receivers, one outcome each (test/workloads/inject-probes.js).
const PROBED_BEHAVIOUR = workload('probes');

// The extra add-on's crypto-style hasher and encoded one-shot functions: a
// failed Buffer or string leaves the state as it was, and a state is saved
// and restored through the very checks the tests of saved states make.
const HS = 'const h = x.Hasher.withSeed(2, 5n); h.update("ab");';
const HS_SAVED = `${HS} const saved = h.save();`;
callTable('Hasher and encoded one-shot functions', extraCases([
  { name: 'napi_create_string_latin1, hex one-shot', act: 'x.encoded.xxh3(bytes)',
    fail: [['napi_create_string_latin1', 1, 9]], throws: error('GenericFailure', 'Failed to create a string') },
  { name: 'napi_create_string_latin1, base64 one-shot', act: 'x.encoded.xxh128(bytes, 1n, 1)',
    fail: [['napi_create_string_latin1', 1, 1]], throws: error('InvalidArg', 'Failed to create a string') },
  { name: 'napi_get_value_uint32, the output form', act: 'x.encoded.xxh64(bytes, 1n, 3)',
    fail: [['napi_get_value_uint32', 1, 6]], throws: error('NumberExpected', 'Output form must be a number') },
  { name: 'napi_create_buffer_copy, bytes one-shot', act: 'x.encoded.xxh32(bytes, 1, 3)',
    fail: [['napi_create_buffer_copy', 1, 9]], throws: error('GenericFailure', 'Failed to create a Buffer') },
  { name: 'napi_create_buffer_copy, digest: the state as it was', setup: HS, act: 'h.digest()',
    fail: [['napi_create_buffer_copy', 1, 9]], throws: error('GenericFailure', 'Failed to create a Buffer'),
    after: 'h.digest().readBigUInt64BE() === m.xxh64("ab", 5n)' },
  { name: 'napi_create_buffer_copy, save', setup: HS, act: 'h.save()',
    fail: [['napi_create_buffer_copy', 1, 9]], throws: error('GenericFailure', 'Failed to create a Buffer'),
    after: 'h.digest().readBigUInt64BE() === m.xxh64("ab", 5n)' },
  { name: 'napi_get_value_uint32, the algorithm', act: 'x.Hasher.withSeed(2, 5n)',
    fail: [['napi_get_value_uint32', 1, 6]], throws: error('NumberExpected', 'Algorithm must be a number') },
  { name: 'napi_get_typedarray_info, restore', setup: HS_SAVED, act: 'x.Hasher.restore(saved)',
    fail: [['napi_get_typedarray_info', 1, 9]], throws: error('GenericFailure', 'Get TypedArray info failed') },
  { name: 'napi_typeof of the secret, restore', setup: HS_SAVED, act: 'x.Hasher.restore(saved, null)',
    fail: [['napi_typeof', 1, 9]], throws: error('GenericFailure', 'Failed to read the secret') },
  { name: 'napi_new_instance, restore', setup: HS_SAVED, act: 'x.Hasher.restore(saved)',
    fail: [['napi_new_instance', 1, 9]], throws: error('GenericFailure', 'Failed to create instance of class `restore`') },
  { name: 'napi_unwrap, copy: the source as it was', setup: HS, act: 'x.Hasher.copy(h)', fail: [['napi_unwrap', 1, 9]],
    throws: unwrapError('Hasher', 'GenericFailure'), after: 'h.digest().readBigUInt64BE() === m.xxh64("ab", 5n)' },
  { name: 'napi_wrap, copy', setup: HS, act: 'x.Hasher.copy(h)', fail: [['napi_wrap', 1, 1]],
    throws: initError('copy', 'InvalidArg'), after: 'h.digest().readBigUInt64BE() === m.xxh64("ab", 5n)' },
]));

// The extra add-on's load: the encoded one-shot functions on a namespace of
// their own and its two file functions, then its two classes, on its own
// exports (its rows in helpers/exports.js, which number the calls here).
describe('load time of the extra add-on', () => {
  const body = workload('load', { XXH_LOAD_ADDON: EXTRA_ADDON, XXH_LOAD_KINDS: '0' });
  // What the load built: its exports' names, and those on `encoded` when
  // that is one of them.
  const built = ({ load, names: all }) => {
    const encoded = all.includes('encoded') ? all.filter((n) => n.startsWith('encoded.')).map(bare) : undefined;
    return { load, names: all.filter((n) => !n.includes('.')), ...(encoded ? { encoded } : {}) };
  };
  const ENCODED = keysOf(EXTRA_ROWS, 'encoded');
  const ALL = keysOf(EXTRA_ROWS);
  const atExtra = (name, fnName, status) => `${fnName}:${site(EXTRA_ROWS, name, fnName)}:${status}`;
  test('a clean load makes exactly these Node-API calls', () => {
    const run = runChild(body, { trace: 'calls' });
    assertLoadMatches(EXTRA_ROWS, run);
    assert.deepEqual(built(run.result), { load: { returned: UNDEFINED }, names: ALL, encoded: ENCODED });
  });
  const without = (...names) => ALL.filter((n) => !names.includes(n));
  const native = (name) => rowOf(EXTRA_ROWS, name).native;
  const cases = [
    [atExtra('Xxh128', 'napi_define_class', 9), 'GenericFailure', 'Failed to register class `Xxh128`', without('Xxh128'), ENCODED],
    [atExtra('Xxh128', 'napi_set_named_property', 1), 'InvalidArg', 'Failed to register class `Xxh128`', without('Xxh128'), ENCODED],
    [atExtra('Hasher', 'napi_define_class', 9), 'GenericFailure', 'Failed to register class `Hasher`', without('Hasher'), ENCODED],
    [atExtra('encoded.xxh3', 'napi_create_function', 9), 'GenericFailure', `Failed to register function \`${native('encoded.xxh3')}\``,
      ALL, ENCODED.filter((n) => n !== 'xxh3')],
    [atExtra('encoded', 'napi_set_named_property', 1), 'InvalidArg', 'Set exports Object [encoded] into exports object failed',
      without('encoded'), undefined],
    // Without its namespace object, the functions go on the exports themselves.
    [atExtra('encoded', 'napi_create_object', 9), 'GenericFailure', 'Create export JavaScript Object [encoded] failed',
      [...ENCODED, ...without('encoded')], undefined],
    [atExtra('hashFileBatch', 'napi_create_function', 9), 'GenericFailure',
      `Failed to register function \`${native('hashFileBatch')}\``, without('hashFileBatch'), ENCODED],
    [atExtra('hashFileBatch', 'napi_set_named_property', 1), 'InvalidArg', 'Failed to register export `hashFileBatch`',
      without('hashFileBatch'), ENCODED],
    [atExtra('fileBuffers', 'napi_create_function', 9), 'GenericFailure',
      `Failed to register function \`${native('fileBuffers')}\``, without('fileBuffers'), ENCODED],
  ];
  for (const [fail, code, message, names, encoded] of cases) {
    test(`${fail}: its error is thrown and the rest is built`, (t) => {
      t.diagnostic(`XXH_FAIL=${fail}`);
      const run = runChild(body, { fail });
      assertClean(run);
      assert.deepEqual(built(run.result), { load: { threw: error(code, message) }, names, ...(encoded ? { encoded } : {}) });
    });
  }
  test('napi_is_exception_pending taking the error aside: fatal', (t) => {
    const fail = `${atExtra('Xxh128', 'napi_define_class', 9)},napi_is_exception_pending:2:1`;
    t.diagnostic(`XXH_FAIL=${fail}`);
    assertAborted(runChild(body, { fail }), ASIDE('Check exception status failed', 1));
  });
});

describe('the probes at the end of a load', () => {
  let cleanRun;
  const cleanBehaviour = () => {
    if (!cleanRun) {
      cleanRun = runChild(PROBED_BEHAVIOUR);
      assertClean(cleanRun);
    }
    return cleanRun.result;
  };
  test('a clean load: seeds, constructors and receivers behave as the other tests pin them', () => {
    const { out, valueOfs } = cleanBehaviour();
    assert.equal(valueOfs, 0);
    assert.deepEqual(out.stringSeed, { threw: error('NumberExpected', 'Failed to convert napi value String into `uint32`') });
    assert.deepEqual(out.plainCall, { threw: error('InvalidArg', "Class constructor Xxh32 cannot be invoked without 'new'") });
    assert.equal(out.foreignReceiver.threw.message, 'Illegal invocation');
  });
  // A napi_call_function that claims success for the method called on
  // undefined is what a runtime without V8's receiver check gives. The
  // module then refuses, with Node's TypeError, a receiver without a state of
  // the method's class, such as an Xxh32 object holding a factory's Xxh3
  // state (which V8 lets through, and Node refuses with the module's own
  // error); when the TypeError cannot be thrown, with its own error.
  const CROSSED = workload('crossed');
  const ILLEGAL = describeThrown(new TypeError('Illegal invocation'));
  const UNWRAP = error('InvalidArg', 'Failed to unwrap exclusive reference of `Xxh32` type from napi value');
  const NOT_A_NUMBER = error('NumberExpected', 'Failed to convert napi value String into `uint32`');
  for (const [fail, crossed] of [['', UNWRAP], ...RECEIVER_FAILS.map((f, i) => [f, i === 0 ? ILLEGAL : UNWRAP])]) {
    test(`${fail ? `as a runtime whose methods take any receiver (${fail})` : 'as Node'}: an Xxh32 holding an Xxh3 state is refused`, (t) => {
      t.diagnostic(`XXH_FAIL=${fail}`);
      const run = runChild(CROSSED, { fail: fail || undefined });
      assertClean(run);
      assert.deepEqual(run.result, { crossed: { threw: crossed }, plain: { threw: NOT_A_NUMBER } });
    });
  }

  for (const c of PROBE_CASES) {
    test(`${c.name}: the load is clean and the module behaves as after a clean load`, (t) => {
      t.diagnostic(`XXH_FAIL=${c.fail}`);
      const run = runChild(PROBED_BEHAVIOUR, { fail: c.fail });
      assertClean(run);
      assert.deepEqual(run.result, cleanBehaviour());
    });
  }
});

describe('fatal at load', () => {
  for (const c of LOAD_FATAL) {
    test(c.name, (t) => {
      t.diagnostic(`XXH_FAIL=${c.fail}`);
      assertAborted(runChild(LOAD_BODY, { fail: c.fail }), c.aborts);
    });
  }
});

// --- what the call numbers rest on -------------------------------------------

// The Node-API calls one act makes, as its trace less its setup's: the call
// numbers of the cases above count within these.
const CB = { napi_get_cb_info: 1 };
const STRING = { napi_get_typedarray_info: 1, napi_get_value_string_utf16: 1, napi_get_value_string_utf8: 1 };
// The kept buffer: its record, made by the first string that needs it.
const KEPT = { napi_get_instance_data: 1 };
const FIRST_KEPT = { ...KEPT, napi_set_instance_data: 1 };
const THROWN = { napi_is_exception_pending: 1, napi_create_string_utf8: 2, napi_create_error: 1, napi_throw: 1 };
// A state made: the environment's record (the first one makes it and asks
// which runtime this is), and its reference, deleted by the finalizer the
// environment's end runs (also within the act's trace).
const STATE = { napi_get_instance_data: 1, napi_delete_reference: 1 };
const FIRST_STATE = { ...STATE, napi_set_instance_data: 1, napi_get_node_version: 1 };
const CALL_COUNTS = [
  { name: 'a Uint8Array input: one napi_get_typedarray_info', act: 'm.xxh32(bytes)',
    calls: { ...CB, napi_get_typedarray_info: 1, napi_create_uint32: 1 } },
  { name: 'a Buffer input, string first: the same one call', act: 'm.xxh3.xxh128(Buffer.from("abc"))',
    calls: { ...CB, napi_get_typedarray_info: 1, napi_create_bigint_words: 1 } },
  { name: 'a short string: one copy into the inline buffer', act: 'm.xxh32("abc")',
    calls: { ...CB, ...STRING, napi_create_uint32: 1 } },
  { name: 'a string of 4096 units, 3 bytes each at most: one copy into the inline buffer',
    act: 'm.xxh32("\u20ac".repeat(4096))', calls: { ...CB, ...STRING, napi_create_uint32: 1 } },
  { name: 'one unit more: one copy into the kept buffer, made on first use', act: 'm.xxh32("x".repeat(4097))',
    calls: { ...CB, ...STRING, ...FIRST_KEPT, napi_create_uint32: 1 } },
  { name: 'a later long string: the kept buffer again', setup: `${LONG} m.xxh32(long);`, act: 'm.xxh64(long)',
    calls: { ...CB, ...STRING, ...KEPT, napi_create_bigint_uint64: 1 } },
  // Non-ASCII text of a few KiB to 64 KiB is encoded once.
  { name: 'a non-ASCII string of 16 KiB: one copy', act: 'm.xxh32("\u00e9".repeat(8192))',
    calls: { ...CB, ...STRING, ...FIRST_KEPT, napi_create_uint32: 1 } },
  { name: 'a non-ASCII string of 64 KiB: one copy', act: 'm.xxh3.xxh128("\u20ac".repeat(21845) + "a")',
    calls: { ...CB, ...STRING, ...FIRST_KEPT, napi_create_bigint_words: 1 } },
  { name: 'a big string: a sample, then one copy into the kept buffer', setup: BIG, act: 'm.xxh32(big)',
    calls: { ...CB, ...STRING, ...FIRST_KEPT, napi_get_value_string_utf8: 2, napi_create_uint32: 1 } },
  { name: 'a huge string: sized exactly before its copy, no kept buffer', setup: HUGE, act: 'm.xxh32(huge)',
    calls: { ...CB, ...STRING, napi_get_value_string_utf8: 2, napi_create_uint32: 1 } },
  { name: 'a misleading sample: the kept buffer tried, then sized exactly', setup: MISLEADING, act: 'm.xxh32(misleading)',
    calls: { ...CB, ...STRING, ...FIRST_KEPT, napi_get_value_string_utf8: 4, napi_create_uint32: 1 } },
  // A big string whose first 12 KiB are no guide to one byte a unit is sized
  // at once.
  { name: 'a big non-ASCII string: a sample, then sized exactly', setup: 'const cjk = "\u4e2d".repeat(23 * 1024 * 1024);',
    act: 'm.xxh32(cjk)', calls: { ...CB, ...STRING, napi_get_value_string_utf8: 3, napi_create_uint32: 1 } },
  { name: 'a typed array of another type: no napi_typeof', act: 'm.xxh3.xxh128(new Uint16Array(2))',
    calls: { ...CB, napi_get_typedarray_info: 1, ...THROWN } },
  { name: 'neither: the string length after the failed napi_get_typedarray_info', act: 'm.xxh32(42)',
    calls: { ...CB, napi_get_typedarray_info: 1, napi_get_value_string_utf16: 1, ...THROWN } },
  { name: 'a seed not passed: no call', act: 'm.xxh64(bytes)',
    calls: { ...CB, napi_get_typedarray_info: 1, napi_create_bigint_uint64: 1 } },
  { name: 'a seed not passed to a constructor: no call', act: 'new m.Xxh32()',
    calls: { ...CB, ...FIRST_STATE, napi_get_new_target: 1, napi_wrap: 1 } },
  { name: 'a later state: the record looked up', setup: H32, act: 'new m.Xxh64()',
    calls: { ...CB, ...STATE, napi_get_new_target: 1, napi_wrap: 1 } },
  // Kept states: from the 4096th on, the oldest one made since the last
  // sweep is looked at every 1024 (12 looks, all alive), and at four times
  // 4096 the sweep runs anyway, one check per tracked state.
  { name: 'states kept: looked at every 1024 from the 4096th, swept at the 16384th',
    act: '(() => { const keep = []; for (let i = 0; i < 16384; i++) keep.push(new m.Xxh32()); return keep.length; })()',
    calls: { napi_get_cb_info: 16384, napi_get_instance_data: 16384, napi_set_instance_data: 1, napi_get_node_version: 1,
      napi_get_new_target: 16384, napi_wrap: 16384, napi_get_reference_value: 12 + 16384, napi_delete_reference: 16384 } },
  { name: 'a seed not passed to reset: no call', setup: H64, act: 'h.reset()',
    calls: { ...CB, napi_unwrap: 1, napi_get_undefined: 1 } },
  { name: 'a number seed: one conversion', act: 'm.xxh32(bytes, 7)',
    calls: { ...CB, napi_get_typedarray_info: 1, napi_get_value_uint32: 1, napi_create_uint32: 1 } },
  { name: 'a BigInt seed: one conversion', act: 'm.xxh3.Xxh3.withSeed(7n)',
    calls: { ...CB, ...FIRST_STATE, napi_get_value_bigint_words: 1, napi_new_instance: 1, napi_get_new_target: 1,
      napi_strict_equals: 1, napi_wrap: 1 } },
  { name: 'an undefined seed: the failed conversion, then napi_typeof', act: 'm.xxh32(bytes, undefined)',
    calls: { ...CB, napi_get_typedarray_info: 1, napi_get_value_uint32: 1, napi_typeof: 1, napi_create_uint32: 1 } },
  { name: 'a null BigInt seed after a string input: the seed\'s napi_typeof only', act: 'm.xxh3.xxh128("abc", null)',
    calls: { ...CB, ...STRING, napi_typeof: 1, napi_get_value_bigint_words: 1, napi_create_bigint_words: 1 } },
  { name: 'a secret after a string input: the second napi_get_typedarray_info',
    act: 'm.xxh3.xxh64WithSecret("abc", secret)',
    calls: { ...CB, ...STRING, napi_get_typedarray_info: 2, napi_create_bigint_uint64: 1 } },
  // Node refuses the missing secret's null handle itself, with napi_invalid_arg.
  { name: 'a secret not passed: its napi_get_typedarray_info refuses it', act: 'm.xxh3.xxh64WithSecret(bytes)',
    calls: { ...CB, napi_get_typedarray_info: 2, ...THROWN } },
  { name: 'a factory secret: one napi_get_typedarray_info', act: 'm.xxh3.Xxh3.withSecret(secret)',
    calls: { ...CB, ...FIRST_STATE, napi_get_typedarray_info: 1, napi_new_instance: 1, napi_get_new_target: 1,
      napi_strict_equals: 1, napi_wrap: 1 } },
  { name: 'an update with a Uint8Array', setup: H32, act: 'h.update(bytes)',
    calls: { ...CB, napi_unwrap: 1, napi_get_typedarray_info: 1 } },
  { name: 'a digest', setup: H3, act: 'h.digest()', calls: { ...CB, napi_unwrap: 1, napi_create_bigint_uint64: 1 } },
  { name: 'new Xxh3(): refused at once', act: 'new m.xxh3.Xxh3()', calls: { napi_throw_error: 1 } },
  { name: 'a subclass constructor that throws during a factory', setup: THROWING_SUBCLASS, act: 'S.withSeed(1n)',
    calls: { ...CB, napi_get_value_bigint_words: 1, napi_new_instance: 1, napi_get_new_target: 1,
      napi_strict_equals: 1, napi_get_and_clear_last_exception: 1, napi_throw: 1 } },
  ...extraCases([
    { name: 'an Xxh128 digest: one napi_create_bigint_words', setup: W, act: 'h.digest()',
      calls: { ...CB, napi_unwrap: 1, napi_create_bigint_words: 1 } },
    { name: 'an Xxh128 update with a short string: as any update', setup: W, act: 'h.update("cd")',
      calls: { ...CB, napi_unwrap: 1, ...STRING } },
    { name: 'Xxh128.withSecret: as Xxh3.withSecret', act: 'x.Xxh128.withSecret(secret)',
      calls: { ...CB, ...FIRST_STATE, napi_get_typedarray_info: 1, napi_new_instance: 1, napi_get_new_target: 1,
        napi_strict_equals: 1, napi_wrap: 1 } },
    { name: 'new Xxh128(): refused at once', act: 'new x.Xxh128()', calls: { napi_throw_error: 1 } },
    { name: 'a hex one-shot: the BigInt one\'s calls, a string for the BigInt', act: 'x.encoded.xxh3(bytes)',
      calls: { ...CB, napi_get_typedarray_info: 1, napi_create_string_latin1: 1 } },
    { name: 'a Buffer one-shot: the form read, then the Buffer', act: 'x.encoded.xxh64(bytes, 1n, 3)',
      calls: { ...CB, napi_get_typedarray_info: 1, napi_get_value_bigint_words: 1, napi_get_value_uint32: 1,
        napi_create_buffer_copy: 1 } },
    { name: 'a Hasher digest: one Buffer', setup: HS, act: 'h.digest()',
      calls: { ...CB, napi_unwrap: 1, napi_create_buffer_copy: 1 } },
    { name: 'a Hasher restore: the bytes, then a factory\'s calls', setup: HS_SAVED, act: 'x.Hasher.restore(saved)',
      calls: { ...CB, ...STATE, napi_get_typedarray_info: 1, napi_new_instance: 1, napi_get_new_target: 1,
        napi_strict_equals: 1, napi_wrap: 1 } },
    { name: 'a file batch: its arguments, a promise and the work, then on completion its resolution',
      setup: BATCH, act: BATCH_ACT,
      calls: { ...CB, napi_get_typedarray_info: 2, napi_get_value_uint32: 3, napi_get_value_bigint_words: 1, napi_typeof: 2,
        napi_create_promise: 1, napi_create_string_utf8: 1, napi_create_async_work: 1, napi_queue_async_work: 1,
        napi_get_undefined: 1, napi_resolve_deferred: 1, napi_delete_async_work: 1, napi_create_reference: 1,
        napi_delete_reference: 1 } },
  ]),
];

function actCounts(c) {
  const run = runChild(callBody(c), { trace: true });
  assert.equal(run.signal, null, `child killed by ${run.signal}:\n${run.stderr}`);
  assert.equal(run.status, 0, `child exited with ${run.status}:\n${run.stderr}`);
  const before = setupTrace(c);
  const calls = {};
  for (const [fn, n] of Object.entries(traceCounts(run.stderr))) {
    if (n !== (before[fn] || 0)) calls[fn] = n - (before[fn] || 0);
  }
  return calls;
}

const calledByActs = new Set();

describe('Node-API calls per act', () => {
  for (const c of CALL_COUNTS) {
    test(c.name, () => {
      const calls = actCounts(c);
      for (const fn of Object.keys(calls)) calledByActs.add(fn);
      assert.deepEqual(calls, c.calls);
    });
  }
});

// The functions a case fails are exactly those a load or an act calls: none
// left without a case, none a case aims at that the module no longer calls.
describe('coverage', () => {
  test('every Node-API function the module calls is failed by some case, and only those', (t) => {
    const named = (fail) => fail.split(',').map((rule) => rule.split(':')[0]);
    const failed = new Set([
      ...LOAD_CASES.flatMap((c) => named(c.fail)),
      ...LOAD_FATAL.flatMap((c) => named(c.fail)),
      ...PROBE_CASES.flatMap((c) => named(c.fail)),
      ...RECEIVER_FAILS.flatMap(named),
      ...CALL_CASES.flatMap((c) => c.fail.map(([fn]) => fn)),
    ]);
    const called = new Set([...Object.keys(LOAD_CALLS), ...CALL_COUNTS.flatMap((c) => Object.keys(c.calls))]);
    // What the acts were seen to call, in case a row above lists too little.
    for (const fn of calledByActs) called.add(fn);
    // Called only where the load's probe found methods taking any receiver,
    // as RECEIVER_FAILS make it find.
    called.add('napi_throw_type_error');
    assert.deepEqual(sorted(failed), sorted(called));

    // A site is one call of one function: a load-time call counted from the
    // start of the load, a call-time one from the start of the call made.
    const loadSites = [...LOAD_CASES, ...LOAD_FATAL, ...PROBE_CASES]
      .flatMap((c) => c.fail.split(',').map((r) => `load ${r.split(':').slice(0, 2).join(':')}`));
    const callSites = CALL_CASES.flatMap((c) => c.fail.map(([fn, n]) => `call ${fn}:${n}`));
    t.diagnostic(`${new Set([...loadSites, ...callSites]).size} distinct sites failed over ${failed.size} Node-API functions ` +
      `(${LOAD_CASES.length + LOAD_FATAL.length + PROBE_CASES.length + CALL_CASES.length} cases)`);
  });
});
