#!/usr/bin/env node
// Builds the benchmark's reference add-on (bench/CMakeLists.txt) into
// build-bench/, offline, with the same system packages and Node-API headers
// as the module's own build.
//
//   node bench/build.js [--quiet]
'use strict';

const path = require('node:path');
const { nodeApiIncludeDir, run } = require('../scripts/build.js');
const { ensureDevPackages, BUILD } = require('../tools/shared/dev-packages.js');

const root = path.resolve(__dirname, '..');
const buildDir = path.join(root, 'build-bench');
const addonFile = path.join(buildDir, 'xxhash_bench.node');
const timedFile = path.join(buildDir, 'timed');

function build({ quiet = false } = {}) {
  ensureDevPackages(BUILD);
  run('cmake', ['-S', __dirname, '-B', buildDir, `-DNODE_API_INCLUDE_DIR=${nodeApiIncludeDir()}`], { quiet });
  run('cmake', ['--build', buildDir, '--parallel'], { quiet });
  return addonFile;
}

module.exports = { build, addonFile, timedFile };

if (require.main === module) {
  try {
    build({ quiet: process.argv.includes('--quiet') });
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
