#!/usr/bin/env node
// `npm run test:wasm`: the whole test suite against the WebAssembly backend
// (XXHASH_NAPI_BACKEND=wasm), built as `npm test` builds (the add-ons, their
// test twins, build/xxhash.wasm); what only the native add-on has is skipped
// (test/helpers/backend.js). Then the backend under the oldest and newest
// Node we test, Bun and Deno (tools/dev/runtimes.js): every fixture vector,
// some errors and a worker (test/workloads/wasm-runtime.js). Extra arguments
// go to `node --test`.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { runtime } = require('./runtimes.js');
const { buildForTests, ensureNodeModules, ensureTestPackages, packTarball, testFiles } = require('./suite.js');

const root = path.resolve(__dirname, '..', '..');
const env = { ...process.env, XXHASH_NAPI_BACKEND: 'wasm' };
const started = Date.now();

ensureTestPackages();
ensureNodeModules();
buildForTests();
const tarball = packTarball();
const suite = spawnSync(process.execPath, ['--test', ...process.argv.slice(2), ...testFiles(path.join(root, 'test'))], {
  stdio: 'inherit',
  cwd: root,
  env: { ...env, XXH_TARBALL: tarball },
});
fs.rmSync(path.dirname(tarball), { recursive: true, force: true });
console.log(`suite against the WebAssembly backend: ${(Date.now() - started) / 1000} s`);

const WORKLOAD = path.join(root, 'test', 'workloads', 'wasm-runtime.js');
const RUNS = [
  ['node18', (exe) => [exe, WORKLOAD]],
  ['node26', (exe) => [exe, WORKLOAD]],
  ['bun', (exe) => [exe, WORKLOAD]],
  ['deno', (exe) => [exe, 'run', '-A', path.join(root, 'test', 'workloads', 'wasm-runtime-deno.mjs')]],
];
let failed = suite.status !== 0;
for (const [name, command] of RUNS) {
  const [exe, ...args] = command(runtime(name).exe);
  const r = spawnSync(exe, args, { cwd: root, env, encoding: 'utf8', timeout: 300_000 });
  const line = (r.stdout || '').trim().split('\n').pop() || '';
  const ok = r.status === 0;
  console.log(`${ok ? 'ok' : 'FAILED'}  ${name}: ${line || `(no output) ${r.stderr}`}`);
  if (!ok) {
    failed = true;
    process.stderr.write(r.stderr || '');
  }
}
console.log(`test:wasm: ${(Date.now() - started) / 1000} s in all`);
process.exit(failed ? 1 : 0);
