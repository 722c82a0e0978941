'use strict';
// The prebuilt add-ons' checksums: prebuilds/<platform>/checksums.json, which
// tools/release/prebuild.js writes at pack time, holds each file's size and
// XXH3-128, and the loader checks a prebuilt file against it before the
// system's loader maps it. A file damaged past its headers (a bad download,
// a disk error) would otherwise reach ld.so, which can take the process
// down with it. The hash is the WebAssembly backend's, since no native code
// may run before the check; a file whose size is wrong is refused unhashed.
const fs = require('node:fs');
const path = require('node:path');
const { wasmXxh128 } = require('./wasm.js');

const MANIFEST = 'checksums.json';

// Why `file` (a prebuilt add-on) must not be loaded, as { reason, code,
// expected?, got?, cause? }, or null when it matches its checksum.
function checksumProblem(file) {
  const manifest = path.join(path.dirname(file), MANIFEST);
  let entry;
  try {
    entry = JSON.parse(fs.readFileSync(manifest, 'utf8'))[path.basename(file)];
  } catch (error) {
    return { reason: `cannot be checked: ${manifest} ${error.code === 'ENOENT' ? 'is missing' : `does not read (${error.message})`}` };
  }
  if (!entry || typeof entry.xxh128 !== 'string' || !Number.isSafeInteger(entry.size)) {
    return { reason: `cannot be checked: ${manifest} has no checksum for it` };
  }
  const bytes = fs.readFileSync(file);
  if (bytes.length !== entry.size) {
    return { reason: `is ${bytes.length} bytes, where ${manifest} says ${entry.size}`, expected: entry.size, got: bytes.length };
  }
  let got;
  try {
    got = wasmXxh128(bytes);
  } catch (error) {
    return { reason: `cannot be checked against ${manifest}: ${error.message}`, cause: error };
  }
  if (got !== entry.xxh128) return { reason: `has XXH3-128 ${got}, where ${manifest} says ${entry.xxh128}`, expected: entry.xxh128, got };
  return null;
}

// Writes the checksums of `names` (files in `dir`) to dir/checksums.json,
// by rename, so that a reader never sees half of it.
function writeChecksums(dir, names) {
  const entries = {};
  for (const name of names) {
    const bytes = fs.readFileSync(path.join(dir, name));
    entries[name] = { size: bytes.length, xxh128: wasmXxh128(bytes) };
  }
  const to = path.join(dir, MANIFEST);
  const partial = `${to}.partial-${process.pid}`;
  fs.writeFileSync(partial, `${JSON.stringify(entries, null, 2)}\n`);
  fs.renameSync(partial, to);
  return entries;
}

module.exports = { MANIFEST, checksumProblem, writeChecksums };
