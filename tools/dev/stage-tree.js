'use strict';
// A copy of the package's JavaScript and documents, of test/ and of what the tests share
// with the benchmark (tools/shared/), with chosen add-on binaries where the
// package ships them (prebuilds/<platform>/, which the loader picks by
// platform, CPU and C library): the suite's own files then
// run against an add-on built for another C library or OS, under that
// platform's runtime, loaded as a user's install loads it.
const fs = require('node:fs');
const path = require('node:path');

const { writeChecksums, CHECKSUM_MODULES } = require('../../lib/backend/checksums.js');

const root = path.resolve(__dirname, '..', '..');
const FILES = ['package.json', 'README.md', 'CONTRIBUTING.md', 'docs', 'bench/README.md', 'index.js', 'index.mjs', 'index.d.ts',
  'extra.js', 'extra.mjs', 'extra.d.ts', 'lib', 'wasm', 'examples', 'test', 'tools/shared'];

// Lays the tree out afresh in `dir`, with each file of `addons` (paths) in
// its folder `into` (prebuilds/linux-x64-musl, say) and their checksums
// beside them, as the package ships them; returns `dir`.
function stageTree(dir, addons, into) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(path.join(dir, into), { recursive: true });
  for (const file of FILES) {
    if (fs.existsSync(path.join(root, file))) fs.cpSync(path.join(root, file), path.join(dir, file), { recursive: true });
  }
  for (const addon of addons) fs.copyFileSync(addon, path.join(dir, into, path.basename(addon)));
  writeChecksums(path.join(dir, into), addons.map((addon) => path.basename(addon)));
  // The WebAssembly modules where the package ships them, if they are
  // built: the backend's, and the hash the loader checks the add-ons with.
  for (const name of ['xxhash.wasm', path.basename(CHECKSUM_MODULES[0])]) {
    const wasm = path.join(root, 'build', name);
    if (!fs.existsSync(wasm)) continue;
    fs.mkdirSync(path.join(dir, 'prebuilds', 'wasm'), { recursive: true });
    fs.copyFileSync(wasm, path.join(dir, 'prebuilds', 'wasm', name));
  }
  return dir;
}

module.exports = { stageTree };
