#!/usr/bin/env node
// The package's install step. Where a prebuilt add-on for this platform loads
// (glibc Linux on x86-64 or arm64), there is nothing to do. Elsewhere (another CPU,
// musl, a glibc older than the prebuilt one needs) it builds from source,
// which needs CMake, a compiler and the xxHash and mimalloc development files;
// it never installs any of them, and says what to install when one is missing.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { ADDONS, build } = require('./build.js');

const platform = `${process.platform}-${process.arch}`;
const prebuilds = path.join(__dirname, '..', 'prebuilds', platform);

// Loaded in a child process: a binary for another C library or a newer glibc
// must not take this process down, and its error is what we report.
function loadError(file) {
  const check = spawnSync(process.execPath, ['-e', 'require(process.argv[1])', file], { encoding: 'utf8' });
  if (check.status === 0 && check.signal === null) return null;
  const lines = (check.stderr || '').split('\n').filter((line) => /Error|error:/.test(line));
  return lines[0] || `exited with status ${check.status}, signal ${check.signal}`;
}

function prebuiltProblem() {
  if (!fs.existsSync(prebuilds)) return `no prebuilt add-on for ${platform} in the package`;
  for (const name of ADDONS) {
    const file = path.join(prebuilds, `${name}.node`);
    if (!fs.existsSync(file)) return `the prebuilt ${name}.node for ${platform} is not in the package`;
    const error = loadError(file);
    if (error) return `the prebuilt add-on for ${platform} does not load here (${error.trim()})`;
  }
  return null;
}

const problem = prebuiltProblem();
if (problem !== null) {
  console.error(`xxhash-napi: ${problem}; building it from source.`);
  try {
    build();
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
