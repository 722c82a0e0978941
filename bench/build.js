#!/usr/bin/env node
// Builds the benchmark's reference add-on (bench/CMakeLists.txt) into
// build-bench/, offline, with the same system packages and Node-API headers
// as the module's own build.
//
//   node bench/build.js [--quiet]
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { ensureSystemPackages, run } = require('../scripts/build.js');

const root = path.resolve(__dirname, '..');
const buildDir = path.join(root, 'build-bench');
const addonFile = path.join(buildDir, 'xxhash_bench.node');

// As scripts/build.js finds them: the node-api-headers package, else the
// running Node's own include/node.
function nodeApiIncludeDir() {
  try {
    const headers = require('node-api-headers');
    if (fs.existsSync(path.join(headers.include_dir, 'node_api.h'))) return headers.include_dir;
  } catch {
    // Not installed: fall back to the running Node's headers.
  }
  const own = path.join(path.dirname(path.dirname(process.execPath)), 'include', 'node');
  if (fs.existsSync(path.join(own, 'node_api.h'))) return own;
  throw new Error(`node_api.h not found: neither the node-api-headers package nor ${own} has it.`);
}

function build({ quiet = false } = {}) {
  ensureSystemPackages();
  run('cmake', ['-S', __dirname, '-B', buildDir, `-DNODE_API_INCLUDE_DIR=${nodeApiIncludeDir()}`], { quiet });
  run('cmake', ['--build', buildDir, '--parallel'], { quiet });
  return addonFile;
}

module.exports = { build, addonFile };

if (require.main === module) {
  try {
    build({ quiet: process.argv.includes('--quiet') });
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
