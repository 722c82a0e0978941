#!/usr/bin/env node
// Runs the whole test suite under each official Node release users run
// (tools/dev/runtimes.js pins them), one after another, against the add-ons
// that `npm test` built: a Node-API binary built once must load and behave
// the same under every Node. Each child process a test starts runs under the
// same Node; the tools around the tests (npm, the compilers) stay the
// machine's own.
//
//   node tools/dev/test-nodes.js [node18 node22 ...] [-- extra arguments to node --test]
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { NODE_SUITE, runtime } = require('./runtimes.js');
const { ensureNodeModules, ensureTestPackages, packTarball, testFiles } = require('./suite.js');

const root = path.resolve(__dirname, '..', '..');
const args = process.argv.slice(2);
const dashes = args.indexOf('--');
const names = (dashes < 0 ? args : args.slice(0, dashes));
const testArgs = dashes < 0 ? [] : args.slice(dashes + 1);
const seconds = (since) => `${((Date.now() - since) / 1000).toFixed(1)} s`;

const missing = ['xxhash.node', 'xxhash_inject.node', 'xxhash_paths.node', 'xxhash_extra.node', 'xxhash_extra_inject.node']
  .filter((f) => !fs.existsSync(path.join(root, 'build', f)));
if (missing.length > 0) {
  console.error(`not built: build/${missing.join(', build/')}; run \`npm test\` first, which builds them`);
  process.exit(1);
}
ensureTestPackages();
ensureNodeModules();
const tarball = packTarball();

const results = [];
for (const name of names.length ? names : NODE_SUITE) {
  const started = Date.now();
  const node = runtime(name);
  // `npm test` has just run the suite under this very release.
  if (names.length === 0 && `v${node.version}` === process.version) {
    results.push({ name: `Node ${node.version}`, ok: true, time: 'the machine\'s own Node, run by npm test' });
    continue;
  }
  console.log(`\n== the suite under Node ${node.version} (${path.relative(root, node.exe)})`);
  const suite = spawnSync(node.exe, ['--test', ...testArgs, ...testFiles(path.join(root, 'test'))], {
    stdio: 'inherit',
    cwd: root,
    env: { ...process.env, XXH_TARBALL: tarball },
  });
  results.push({ name: `Node ${node.version}`, ok: suite.status === 0, time: `in ${seconds(started)}` });
}
fs.rmSync(path.dirname(tarball), { recursive: true, force: true });
console.log(`\n${results.map((r) => `${r.name}: ${r.ok ? 'passed' : 'FAILED'}, ${r.time}`).join('\n')}`);
process.exit(results.every((r) => r.ok) ? 0 : 1);
