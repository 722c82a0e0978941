#!/usr/bin/env node
// Builds the add-on (with its test-only twins: fault injection, and XXH3
// path selection), packs the package as it ships (prebuilt add-on included)
// for the package tests, and runs the test suite with Node's own runner.
// Extra arguments go to `node --test`.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { buildForTests, ensureNodeModules, ensureTestPackages, packTarball, testFiles } = require('./suite.js');

const root = path.resolve(__dirname, '..', '..');

ensureTestPackages();
ensureNodeModules();
buildForTests();
const tarball = packTarball();

const testDir = path.join(root, 'test');
const files = testFiles(testDir);
const result = spawnSync(process.execPath, ['--test', ...process.argv.slice(2), ...files], {
  stdio: 'inherit',
  cwd: root,
  env: { ...process.env, XXH_TARBALL: tarball },
});
fs.rmSync(path.dirname(tarball), { recursive: true, force: true });
process.exit(result.status === null ? 1 : result.status);
