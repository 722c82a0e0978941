'use strict';

// Every Node child the tests start, started here: a crash (abort, segfault,
// fatal Node-API error) then fails the case that caused it, not the run.
//
//   runNode(options)      a child run to its end, synchronously
//   runAsync(command, args, options)  any program, without blocking the
//                         test (the example and the reference xxhsum)
//   runWorkload(args, env)  a workload script, asynchronously, under the
//                         Node that XXH_WORKLOAD_NODE names (an emulator)
//   runCases / childTable  risky calls into the add-on, one outcome each
//   lastJson(r)           what a child reported: its last line of output,
//                         parsed as JSON
//
// What a child reports of a call (returned or threw) is described by
// helpers/outcome.js, which every child loads.

const { spawn, spawnSync } = require('node:child_process');
const path = require('node:path');
const assert = require('node:assert/strict');

const ROOT = path.resolve(__dirname, '..', '..');
const VECTORS = path.join(__dirname, 'vectors.js');
const OUTCOME = path.join(__dirname, 'outcome.js');

// The environment of a child: this process's, with `env` laid over it (a
// value of undefined removes that variable).
function childEnv(env = {}) {
  const out = { ...process.env, ...env };
  for (const [key, value] of Object.entries(env)) if (value === undefined) delete out[key];
  return out;
}

// Runs `node ...args` (then `-e code` when code is given) to its end, under
// an address-space limit of `virtualMemoryKiB` (ulimit -v) when given.
// Returns spawnSync's result, with `how` (status and signal) and `tail` (that
// and the end of standard error) for assertion messages.
function runNode({ args = [], code, cwd, env, input, stdio, timeout = 120_000, virtualMemoryKiB } = {}) {
  const argv = code === undefined ? args : [...args, '-e', code];
  const options = { cwd, env: childEnv(env), input, stdio, timeout, encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 };
  const r = virtualMemoryKiB === undefined
    ? spawnSync(process.execPath, argv, options)
    : spawnSync('/bin/sh', ['-c', `ulimit -v ${virtualMemoryKiB} && exec "$0" "$@"`, process.execPath, ...argv], options);
  const how = `status ${r.status}, signal ${r.signal}${r.error ? `, ${r.error.message}` : ''}`;
  return { ...r, how, tail: `${how}\nstderr:\n${(r.stderr || '').trim().split('\n').slice(-20).join('\n')}` };
}

// The last line of a child's standard output, parsed as JSON: how every
// child reports its result. Undefined when it printed nothing.
function lastJson(r) {
  const line = (r.stdout || '').trim().split('\n').pop();
  return line ? JSON.parse(line) : undefined;
}

// A child that ran to its end and exited 0.
function assertCleanExit(r) {
  assert.equal(r.signal, null, `child was killed: ${r.tail}`);
  assert.equal(r.status, 0, `child failed: ${r.tail}`);
}

// The command that runs a workload's Node: this test's own, or the one in
// XXH_WORKLOAD_NODE (a JSON array), such as an emulator and the Node of
// another CPU it runs, so that a build for that CPU meets the native oracle.
function workloadNode() {
  const command = process.env.XXH_WORKLOAD_NODE ? JSON.parse(process.env.XXH_WORKLOAD_NODE) : [process.execPath];
  if (!Array.isArray(command) || command.length === 0) throw new Error('XXH_WORKLOAD_NODE: expected a JSON array');
  return command;
}

// A spawn that fails for want of a process slot: under wine, a dozen
// started at once sometimes fail so (spawn UNKNOWN), and a later one starts.
// Nothing ran, so starting it again is safe.
const TRANSIENT = new Set(['UNKNOWN', 'EAGAIN']);
const SPAWN_TRIES = 4;

// Runs `command ...args` with `input` on its standard input, without
// blocking this process: resolves with { status, signal, stdout, stderr }
// (Buffers, or text in `encoding`); rejects when it cannot be started.
async function runAsync(command, args, options = {}) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await runOnce(command, args, options);
    } catch (error) {
      if (!(error.spawnFailed && attempt < SPAWN_TRIES && TRANSIENT.has(error.code))) throw error;
      await new Promise((resolve) => setTimeout(resolve, 100 * attempt));
    }
  }
}

function runOnce(command, args, { cwd, env, input, encoding } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { cwd, env: childEnv(env) });
    const out = [];
    const err = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => err.push(chunk));
    // 'error' without a pid: the program never started.
    child.on('error', (error) => reject(Object.assign(error, { spawnFailed: child.pid === undefined })));
    child.on('close', (status, signal) => {
      const text = (chunks) => (encoding ? Buffer.concat(chunks).toString(encoding) : Buffer.concat(chunks));
      resolve({ status, signal, stdout: text(out), stderr: text(err) });
    });
    // A program may finish without reading all of its input.
    child.stdin.on('error', () => {});
    child.stdin.end(input);
  });
}

// Runs a workload script (Node options, then the script and its arguments)
// in a child, under workloadNode(); its output as text.
function runWorkload(args, env) {
  const [command, ...prefix] = workloadNode();
  return runAsync(command, [...prefix, ...args], { env, encoding: 'utf8' });
}

// --- cases --------------------------------------------------------------------

// A case is { name, src }: `src` is a JS expression evaluated in the child with
// `m` bound to the module, `x` to xxhash-napi/extra and `h` to
// test/helpers/vectors.js. It cannot see the parent's variables, so tables
// build `src` as text.
//
// The child reports each outcome on its own line as soon as it has it. If it
// dies, the case it was running is recorded as the crash and a new child
// resumes with the next case, so one crash costs one case.

const CHILD = `
'use strict';
const fs = require('node:fs');
const m = require(${JSON.stringify(ROOT)});
const x = require(${JSON.stringify(path.join(ROOT, 'extra.js'))});
const h = require(${JSON.stringify(VECTORS)});
const { outcome } = require(${JSON.stringify(OUTCOME)});
const cases = JSON.parse(fs.readFileSync(0, 'utf8'));
for (const c of cases) {
  fs.writeSync(1, JSON.stringify({ start: c.name }) + '\\n');
  const out = { name: c.name, ...outcome(() => new Function('m', 'h', 'x', 'return (' + c.src + ');')(m, h, x)) };
  fs.writeSync(1, JSON.stringify(out) + '\\n');
}
`;

// Returns Map name -> { returned } | { threw } | { crashed: description }.
function runCases(cases) {
  const names = new Set(cases.map((c) => c.name));
  if (names.size !== cases.length) throw new Error('child case names must be unique');
  const outcomes = new Map();
  let pending = cases;
  while (pending.length > 0) {
    const r = runNode({ code: CHILD, input: JSON.stringify(pending) });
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
    const how = `child died (${r.how})`;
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

module.exports = { ROOT, assertCleanExit, childTable, lastJson, runAsync, runCases, runNode, runWorkload };
