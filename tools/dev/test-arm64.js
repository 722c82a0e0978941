#!/usr/bin/env node
// Builds the linux-arm64 prebuilt add-on as `npm pack` does and tests it on
// this x86-64 machine, under Debian's qemu-user (user-mode emulation) running
// the official arm64 Node of each release in NODES (tools/dev/runtimes.js),
// with the arm64 C and C++ runtime of Debian's cross compilers as its root:
//   1. test/emulated/checks.js in the emulated Node: one-shot and streaming
//      vectors against the libxxhash fixture, the export shape, a worker load;
//   2. the differential fuzz of test/fuzz.test.js, a short run, with its
//      child under emulation and the oracle (libxxhash, x86-64) native.
// Emulation costs little for the hashing itself but a lot for starting Node
// and running JavaScript, so this is a chosen set, not the whole suite. The
// binary's exports, imports and symbol versions are checked by the main suite
// (test/binary.test.js), on the packed tarball.
//
//   node tools/dev/test-arm64.js [fuzz cases, default 400]
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { runtime } = require('./runtimes.js');
const { ensureDevPackages } = require('../shared/dev-packages.js');
const { prebuild, prebuildsDir } = require('./prebuilt.js');

const root = path.resolve(__dirname, '..', '..');
const fuzzCases = process.argv[2] || '400';
const NODES = ['node-arm64-22', 'node-arm64-24'];
// Where Debian's arm64 cross packages put the arm64 loader and libraries.
const SYSROOT = '/usr/aarch64-linux-gnu';
const seconds = (since) => `${((Date.now() - since) / 1000).toFixed(1)} s`;

ensureDevPackages(['qemu-user-static']);
let started = Date.now();
prebuild(['linux-arm64']);
const binary = path.join(prebuildsDir, 'linux-arm64', 'xxhash.node');
console.log(`arm64 add-on built in ${seconds(started)}: ${path.relative(root, binary)}, ${fs.statSync(binary).size} bytes`);

const times = [];
let ok = true;
for (const name of NODES) {
  const node = runtime(name);
  const emulated = ['qemu-aarch64-static', '-L', SYSROOT, node.exe];
  console.log(`\n== arm64 Node ${node.version}, under ${emulated.join(' ')}`);

  started = Date.now();
  const checks = spawnSync(emulated[0], [...emulated.slice(1), path.join(root, 'test', 'emulated', 'checks.js')], {
    stdio: 'inherit',
    cwd: root,
  });
  times.push(`Node ${node.version}: checks ${seconds(started)}`);

  started = Date.now();
  const fuzz = spawnSync(process.execPath, ['--test', path.join(root, 'test', 'fuzz.test.js')], {
    stdio: 'inherit',
    cwd: root,
    env: { ...process.env, XXH_WORKLOAD_NODE: JSON.stringify(emulated), XXH_FUZZ_CASES: fuzzCases },
  });
  times.push(`fuzz of ${fuzzCases} cases ${seconds(started)}`);
  ok = ok && checks.status === 0 && fuzz.status === 0;
}

// As after `npm pack`: the working tree keeps no prebuilt add-on.
fs.rmSync(prebuildsDir, { recursive: true, force: true });
console.log(`arm64 under emulation: ${times.join(', ')}`);
process.exit(ok ? 0 : 1);
