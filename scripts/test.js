#!/usr/bin/env node
// Builds the add-on (with its test-only twins: fault injection, and XXH3
// path selection) and runs the test suite with Node's own runner. Extra
// arguments go to `node --test`.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { build } = require('./build.js');
const { ensureTestPackages, testFiles } = require('./suite.js');

const root = path.resolve(__dirname, '..');

ensureTestPackages();
// The type check needs the locked dev dependencies; a fresh clone has none.
if (!fs.existsSync(path.join(root, 'node_modules', 'typescript', 'bin', 'tsc'))) {
  const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
  const install = spawnSync(npm, ['install', '--ignore-scripts', '--no-audit', '--no-fund'], { stdio: 'inherit', cwd: root });
  if (install.status !== 0) process.exit(1);
}
build({ faultInjection: true, pathSelection: true, quiet: true });

const testDir = path.join(root, 'test');
const files = testFiles(testDir);
const result = spawnSync(process.execPath, ['--test', ...process.argv.slice(2), ...files], { stdio: 'inherit', cwd: root });
process.exit(result.status === null ? 1 : result.status);
