#!/usr/bin/env node
// Runs the test suite under Debian 12's own Node.js 18 (x64), against the
// add-on that `npm test` built: the binary is a Node-API build, so the one
// built under the machine's Node must load and behave the same in the oldest
// Node we test. Extra arguments go to `node --test`.
//
// Node 18 is fetched and unpacked privately (scripts/debian-node.js). The
// tools around the tests (npm, the compiler) stay the machine's own; each
// child process a test starts runs under Node 18 too.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { debianNode, spawnWithSharedBuiltins } = require('./debian-node.js');
const { ensureNodeModules, ensureTestPackages, packTarball, testFiles } = require('./suite.js');

const root = path.resolve(__dirname, '..');

const missing = ['xxhash.node', 'xxhash_inject.node', 'xxhash_paths.node', 'xxhash_extra.node', 'xxhash_extra_inject.node']
  .filter((f) => !fs.existsSync(path.join(root, 'build', f)));
if (missing.length > 0) {
  console.error(`not built: build/${missing.join(', build/')}; run \`npm test\` first, which builds them`);
  process.exit(1);
}
ensureTestPackages();
ensureNodeModules();
// Packed by the machine's npm and Node, as a publisher packs it; the package
// tests install it under Node 18.
const tarball = packTarball();

const started = Date.now();
const node = debianNode('x64');
const version = spawnWithSharedBuiltins(node, node.node, ['--version'], {
  encoding: 'utf8',
  env: { ...process.env, LD_LIBRARY_PATH: node.libraryPath },
});
if (version.status !== 0) {
  console.error(`Debian's Node 18 does not start:\n${version.stdout}${version.stderr}`);
  process.exit(1);
}
console.log(`Node ${version.stdout.trim()} (Debian's, unpacked in ${(Date.now() - started) / 1000} s) runs the suite`);

const suite = spawnWithSharedBuiltins(node, node.node, ['--test', ...process.argv.slice(2), ...testFiles(path.join(root, 'test'))], {
  stdio: 'inherit',
  cwd: root,
  env: { ...process.env, LD_LIBRARY_PATH: node.libraryPath, XXH_TARBALL: tarball },
});
fs.rmSync(path.dirname(tarball), { recursive: true, force: true });
console.log(`Node 18 suite: ${(Date.now() - started) / 1000} s in all`);
process.exit(suite.status === null ? 1 : suite.status);
