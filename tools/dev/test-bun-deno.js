#!/usr/bin/env node
// Runs test/runtimes/checks.mjs under Bun and Deno (their official binaries
// from npm, tools/dev/runtimes.js), each with its own test runner, and under
// this Node first as the reference, against the add-ons that `npm test`
// built in build/. The checks load the package by its name from a user's
// project made for the run: a node_modules/xxhash-napi holding the
// package's JavaScript files and those two add-ons, and the user's own
// modules from test/runtimes/user/. Then, in a second such project whose
// add-on is the fault-injection twin, a load whose initialisation fails
// must throw in every runtime (Deno's require() does not throw for it by
// itself). Last, xxhsum-js as the package installs it, under each runtime,
// against the system xxhsum.
//
//   node tools/dev/test-bun-deno.js [node|bun|deno ...]   (default: all three)
'use strict';

const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { runtime } = require('./runtimes.js');

const root = path.resolve(__dirname, '..', '..');
const CHECKS = path.join(root, 'test', 'runtimes', 'checks.mjs');
const ADDONS = ['xxhash.node', 'xxhash_extra.node'];
const INJECT = 'xxhash_inject.node';
// One class fails to register; the load goes on and builds the rest.
const FAILED_INIT = 'napi_define_class:2:9';
// Per test; Bun's runner would stop one after 5 s.
const TIMEOUT_MS = 120_000;

const missing = [...ADDONS, INJECT].filter((f) => !fs.existsSync(path.join(root, 'build', f)));
if (missing.length > 0) {
  console.error(`not built: build/${missing.join(', build/')}; run \`npm test\` first, which builds them`);
  process.exit(1);
}

// The package as installed, from its own `files` list: the JavaScript only
// (no prebuilt, no sources), so that it loads the add-ons from build/.
// `addons`: the file in build/ that stands for each of ADDONS.
function makeProject(addons = Object.fromEntries(ADDONS.map((a) => [a, a]))) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-runtimes-'));
  const pkg = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  const installed = path.join(dir, 'node_modules', pkg.name);
  fs.mkdirSync(path.join(installed, 'build'), { recursive: true });
  for (const entry of ['package.json', ...pkg.files]) {
    const from = path.join(root, entry);
    if (!/\.(c|m)?js$|\.json$|^lib\/?$/.test(entry) || !fs.existsSync(from)) continue;
    fs.cpSync(from, path.join(installed, entry), { recursive: true });
  }
  for (const [addon, from] of Object.entries(addons)) {
    fs.copyFileSync(path.join(root, 'build', from), path.join(installed, 'build', addon));
  }
  for (const file of fs.readdirSync(path.join(root, 'test', 'runtimes', 'user'))) {
    fs.copyFileSync(path.join(root, 'test', 'runtimes', 'user', file), path.join(dir, file));
  }
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({
    name: 'user-project', private: true, type: 'module', dependencies: { [pkg.name]: pkg.version },
  }, null, 2));
  return dir;
}

// How each runtime runs the checks with its own test runner, the garbage
// collector exposed (`test`), and a plain script (`script`).
const RUNNERS = {
  node: () => ({ exe: process.execPath, version: process.version,
    test: ['--expose-gc', '--test', '--test-reporter', 'spec', CHECKS], script: [] }),
  bun: () => {
    const r = runtime('bun');
    return { exe: r.exe, version: r.version, test: ['test', '--timeout', String(TIMEOUT_MS), CHECKS], script: [] };
  },
  deno: () => {
    const r = runtime('deno');
    return { exe: r.exe, version: r.version, test: ['test', '-A', '--no-check', '--v8-flags=--expose-gc', CHECKS],
      script: ['run', '-A'] };
  },
};

// The failed load: require() must throw an Error naming the class that was
// not built, never give a module without it.
function failedLoad(runner, dir) {
  const r = spawnSync(runner.exe, [...runner.script, path.join(dir, 'failed-load.mjs')], {
    cwd: dir, encoding: 'utf8', env: { ...process.env, XXH_FAIL: FAILED_INIT, NO_COLOR: '1' },
  });
  const line = (r.stdout || '').trim().split('\n').pop();
  let outcome;
  try {
    outcome = JSON.parse(line);
  } catch {
    return `no outcome (status ${r.status}, signal ${r.signal}): ${r.stdout}${r.stderr}`;
  }
  if (r.status === 0 && typeof outcome.threw === 'string' && outcome.threw.includes('Xxh64')) return null;
  return `with XXH_FAIL=${FAILED_INIT}: ${line}`;
}

// xxhsum-js as the package installs it, run by the runtime over files of
// each kind the add-on's batches and the JavaScript readers take (empty,
// small, past the chunk size and the batches' limit, a /proc file): it must
// print what the system xxhsum prints, and check that list.
function xxhsumCommand(runner, dir) {
  const files = path.join(dir, 'xxhsum-files');
  fs.mkdirSync(files, { recursive: true });
  const sizes = { 'empty.bin': 0, 'one.bin': 1, 'small.bin': 4095, 'chunk.bin': 600 * 1024, 'large.bin': 3 * 1024 * 1024 + 5 };
  for (const [name, size] of Object.entries(sizes)) fs.writeFileSync(path.join(files, name), crypto.randomBytes(size));
  const names = [...Object.keys(sizes), '/proc/version'];
  const example = path.join(dir, 'node_modules', 'xxhash-napi', 'examples', 'xxhsum.js');
  const run = (exe, args) => spawnSync(exe, args, { cwd: files, encoding: 'latin1', env: { ...process.env, NO_COLOR: '1' } });
  const want = run('xxhsum', ['-H2', ...names]);
  if (want.status !== 0) return `xxhsum itself failed: ${want.stderr}`;
  const got = run(runner.exe, [...runner.script, example, '-H2', ...names]);
  if (got.status !== 0 || got.stdout !== want.stdout) return `-H2 printed ${JSON.stringify(got.stdout + got.stderr)}, xxhsum ${JSON.stringify(want.stdout)}`;
  fs.writeFileSync(path.join(files, 'LIST'), want.stdout, 'latin1');
  const check = run(runner.exe, [...runner.script, example, '-c', 'LIST']);
  if (check.status !== 0) return `-c LIST: status ${check.status}: ${check.stdout}${check.stderr}`;
  return null;
}

const names = process.argv.length > 2 ? process.argv.slice(2) : Object.keys(RUNNERS);
for (const name of names) {
  if (!RUNNERS[name]) {
    console.error(`unknown runtime ${name}; known: ${Object.keys(RUNNERS).join(', ')}`);
    process.exit(2);
  }
}

const project = makeProject();
const failing = makeProject({ 'xxhash.node': INJECT, 'xxhash_extra.node': 'xxhash_extra.node' });
const results = [];
try {
  for (const name of names) {
    const fetchStarted = Date.now();
    const runner = RUNNERS[name]();
    const started = Date.now();
    console.log(`\n== ${name} ${runner.version}${started - fetchStarted > 1000 ? ` (fetched in ${(started - fetchStarted) / 1000} s)` : ''}`);
    const r = spawnSync(runner.exe, runner.test, {
      cwd: project,
      stdio: 'inherit',
      env: { ...process.env, XXH_USER_PROJECT: project, NO_COLOR: '1' },
    });
    const problems = r.status === 0 ? [] : [`checks failed (status ${r.status}, signal ${r.signal})`];
    const failedInit = failedLoad(runner, failing);
    if (failedInit) problems.push(`a failed initialisation did not throw: ${failedInit}`);
    console.log(failedInit ? `failed load: ${failedInit}` : 'failed load: require() threw, naming what was not built');
    const command = xxhsumCommand(runner, project);
    if (command) problems.push(`xxhsum-js: ${command}`);
    console.log(command ? `xxhsum-js: ${command}` : 'xxhsum-js: prints what xxhsum prints, and checks it');
    results.push(`${name} ${runner.version}: ${problems.length === 0 ? 'passed' : `FAILED: ${problems.join('; ')}`}` +
      ` in ${(Date.now() - started) / 1000} s`);
  }
} finally {
  fs.rmSync(project, { recursive: true, force: true });
  fs.rmSync(failing, { recursive: true, force: true });
}
console.log(`\n${results.join('\n')}`);
process.exit(results.every((line) => line.includes(': passed')) ? 0 : 1);
