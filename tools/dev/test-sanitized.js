#!/usr/bin/env node
// Runs the test suite (all but the package tests) against the
// AddressSanitizer + UBSan build of the add-on, under the stock node with the
// sanitizer runtime preloaded, then a leak check of the add-on's own
// allocations.
//
// The tests load build/xxhash.node through the package's loader, so they run
// in a copy of the tree whose build/ holds the sanitized binaries.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { build } = require('../../scripts/build.js');
const { ensureNodeModules, ensureTestPackages, packTarball, testFiles } = require('./suite.js');

const root = path.resolve(__dirname, '..', '..');

ensureTestPackages();
ensureNodeModules();
// The package tests install the tarball as it ships; packing it here, in the
// tree itself, leaves the copy below to the sanitized binaries.
const tarball = packTarball();
const sanitizedDir = build({ sanitize: true, faultInjection: true, pathSelection: true, quiet: true });

const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-asan-'));
const skipped = new Set(['.git', 'node_modules', 'build', 'prebuilds']);
fs.cpSync(root, copy, {
  recursive: true,
  // The tree's own build folders (build/, build-*/) stay behind; files named
  // build-* (tools/shared/build-wasm.js) come along.
  filter: (src) => !skipped.has(path.basename(src)) && !(path.dirname(src) === root && path.basename(src).startsWith('build-')),
});
fs.mkdirSync(path.join(copy, 'build'));
const BINARIES = ['xxhash.node', 'xxhash_inject.node', 'xxhash_paths.node', 'xxhash_extra.node', 'xxhash_extra_inject.node'];
for (const name of BINARIES) {
  fs.copyFileSync(path.join(sanitizedDir, name), path.join(copy, 'build', name));
}
// The WebAssembly backend, which some tests hold beside the add-on.
require('../shared/build-wasm.js').buildWasm({ out: path.join(copy, 'build', 'xxhash.wasm') });

const runtime = spawnSync('gcc', ['-print-file-name=libasan.so'], { encoding: 'utf8' }).stdout.trim();
const suppressions = path.join(root, 'test', 'sanitizer', 'ubsan.supp');
const env = {
  ...process.env,
  LD_PRELOAD: runtime,
  // Leaks are checked separately below, where Node's own exit-time
  // allocations can be told apart from the add-on's.
  ASAN_OPTIONS: 'detect_leaks=0:abort_on_error=1:halt_on_error=1:allow_user_segv_handler=1',
  UBSAN_OPTIONS: `print_stacktrace=1:halt_on_error=1:suppressions=${suppressions}`,
  XXH_SANITIZED: '1',
  XXH_TARBALL: tarball,
};

const testDir = path.join(copy, 'test');
// The package tests install the tarball, whose add-ons are the prebuilt
// ones, not these: under the sanitizer they would only run npm slower.
const files = testFiles(testDir).filter((f) => path.basename(f) !== 'package.test.js');
const suite = spawnSync(process.execPath, ['--test', ...process.argv.slice(2), ...files], { stdio: 'inherit', cwd: copy, env });

const leakLog = path.join(copy, 'lsan');
const leaks = spawnSync(process.execPath, ['--expose-gc', path.join(root, 'test', 'sanitizer', 'leak-workload.js'), copy], {
  stdio: 'inherit',
  cwd: copy,
  env: { ...env, ASAN_OPTIONS: `detect_leaks=1:log_path=${leakLog}:fast_unwind_on_malloc=0` },
});
const reports = fs.readdirSync(copy).filter((f) => f.startsWith('lsan')).map((f) => fs.readFileSync(path.join(copy, f), 'utf8'));
// A leak is the add-on's when the frame that called the allocator is in it.
const ours = reports.join('\n').split(/\n(?=(?:Direct|Indirect) leak)/).filter((block) => {
  const frames = block.split('\n').filter((line) => /^\s+#\d+ /.test(line));
  const caller = frames.find((line) => !/libsanitizer|libasan|__interceptor_/.test(line));
  return /^(Direct|Indirect) leak/.test(block) && caller !== undefined && /xxhash(_extra)?(_inject)?\.node/.test(caller);
});
console.log(`leak check: ${ours.length} leak report(s) from the add-on's own allocations`);
for (const block of ours) console.log(block);

fs.rmSync(copy, { recursive: true, force: true });
fs.rmSync(path.dirname(tarball), { recursive: true, force: true });
process.exit(suite.status !== 0 || leaks.status !== 0 || ours.length !== 0 ? 1 : 0);
