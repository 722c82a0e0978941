#!/usr/bin/env node
// `npm test`: builds the add-on (with its test-only twins: fault injection,
// and XXH3 path selection) and the WebAssembly module, packs the package as
// it ships (prebuilt add-ons included) for the package tests, and runs the
// test suite with Node's own runner.
//
// Test files named among the arguments run alone: the build is brought up to
// date (seconds when nothing changed) and the package is packed only when
// one of them installs it. Every other argument goes to `node --test`.
//
//   npm test [-- [test/FILE.test.js...] [node --test options]]
//   npm test -- test/oneshot.test.js --test-name-pattern 'XXH3'
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { buildForTests, ensureNodeModules, ensureTestPackages, needsTarball, packTarball, testFiles } = require('./suite.js');

const root = path.resolve(__dirname, '..', '..');
const testDir = path.join(root, 'test');
// Options of `node --test` whose value is a file, not one to run.
const FILE_VALUED = new Set(['--import', '--require', '-r', '--test-reporter-destination']);

// `arg` as a file of test/ to run (npm runs this from the package's folder;
// INIT_CWD is where it was started), else null.
function testFile(arg) {
  if (arg.startsWith('-') || !/\.[cm]?js$/.test(arg)) return null;
  for (const base of [process.env.INIT_CWD, process.cwd(), root]) {
    if (!base) continue;
    const file = path.resolve(base, arg);
    if (file.startsWith(testDir + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile()) return file;
  }
  return null;
}

const args = process.argv.slice(2);
const named = [];
const options = [];
args.forEach((arg, i) => {
  const file = FILE_VALUED.has(args[i - 1]) ? null : testFile(arg);
  (file ? named : options).push(file || arg);
});
const files = named.length > 0 ? named : testFiles(testDir, { once: true });
const tarballNeeded = named.length === 0 || needsTarball(files);

ensureTestPackages();
ensureNodeModules({ cache: tarballNeeded });
buildForTests();
const tarball = tarballNeeded ? packTarball() : null;

const result = spawnSync(process.execPath, ['--test', ...options, ...files], {
  stdio: 'inherit',
  cwd: root,
  env: { ...process.env, ...(tarball ? { XXH_TARBALL: tarball } : {}) },
});
if (tarball) fs.rmSync(path.dirname(tarball), { recursive: true, force: true });
process.exit(result.status === null ? 1 : result.status);
