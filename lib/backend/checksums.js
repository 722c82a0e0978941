'use strict';
// The prebuilt add-ons' checksums: prebuilds/<platform>/checksums.json, which
// tools/release/prebuild.js writes at pack time, holds each file's size and
// XXH3-128, and the loader checks a prebuilt file against it before the
// system's loader maps it. A file damaged past its headers (a bad download,
// a disk error) would otherwise reach ld.so, which can take the process
// down with it. No native code may run before the check, so the hash is
// WebAssembly's, but not the backend's: checksum.wasm (src/wasm/checksum.c)
// is XXH3-128 alone, under 10 KB, and the check costs require() about a
// millisecond, where requiring wasm/backend.js and compiling its module
// (80 KB when measured) cost six. The file is read a window at a time into the module's
// memory (fresh pages are a page fault each, a tenth of a millisecond for a
// whole add-on's); one whose size is wrong is refused unhashed.
const fs = require('node:fs');
const path = require('node:path');
const { loadError } = require('./load-error.js');

const ROOT = path.join(__dirname, '..', '..');
const MANIFEST = 'checksums.json';
// The hash's module: a source build's (npm test builds it beside
// xxhash.wasm), then the one the package ships.
const MODULES = [path.join(ROOT, 'build', 'checksum.wasm'), path.join(ROOT, 'prebuilds', 'wasm', 'checksum.wasm')];
const PAGE = 65536;
// XXH3's block, and the window of the file in memory (whole blocks): the
// 64 bytes before it hold the end of the window before, which the last
// stripe of a file may reach back into.
const BLOCK = 1024;
const WINDOW = 32 * BLOCK;
const BEFORE = 64;
const SHORT = 240; // up to which XXH3 takes its short paths, the input whole

let compiled = null; // { file, module } or { error }, once per thread
let hasher = null; // { wasm, at }: its instance, and where the window's 64 bytes before start

// Reads `length` bytes of `fd` from `position` into the start of `into`;
// returns how many there were.
function readAt(fd, into, position, length) {
  let done = 0;
  while (done < length) {
    const got = fs.readSync(fd, into, done, length - done, position + done);
    if (got === 0) break;
    done += got;
  }
  return done;
}

function moduleError(error, file) {
  const damaged = error instanceof WebAssembly.CompileError || error.code === 'EISDIR';
  return loadError(`the WebAssembly module ${file} ${damaged ? 'is damaged' : 'does not load'}: ${error.message}`,
    damaged ? 'ERR_XXHASH_DAMAGED' : 'ERR_XXHASH_LOAD_FAILED', { cause: error, path: file });
}

// The first of MODULES there, compiled. Read with the calls the loader has
// already made (binaryProblem), not readFileSync, whose first call costs a
// fifth of a millisecond; and looked for with existsSync, where a failed
// open's first error costs a thirtieth.
function compile() {
  const file = MODULES.find((candidate) => fs.existsSync(candidate));
  if (file === undefined) {
    return { error: loadError(`no WebAssembly module to check it with (neither of ${MODULES.join(', ')} exists)`, 'ERR_XXHASH_NOT_BUILT') };
  }
  let fd;
  try {
    fd = fs.openSync(file, 'r');
    const bytes = new Uint8Array(fs.fstatSync(fd).size);
    return { file, module: new WebAssembly.Module(bytes.subarray(0, readAt(fd, bytes, 0, bytes.length))) };
  } catch (error) {
    return { error: moduleError(error, file) };
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// The hash's instance, made once per thread (its memory, 128 KB, is kept),
// or throws the loader error of a module that is not there or does not load.
function instance() {
  if (compiled === null) compiled = compile();
  if (compiled.error) throw compiled.error;
  try {
    const wasm = new WebAssembly.Instance(compiled.module, {}).exports;
    const missing = ['xxh128', 'begin', 'blocks', 'finish', 'memory'].filter((name) => name === 'memory'
      ? !(wasm.memory instanceof WebAssembly.Memory) : typeof wasm[name] !== 'function');
    if (missing.length > 0) throw new Error(`it has no ${missing.join(', ')}`);
    const at = wasm.__heap_base.value;
    const short = at + BEFORE + WINDOW - wasm.memory.buffer.byteLength;
    if (short > 0) wasm.memory.grow(Math.ceil(short / PAGE));
    return { wasm, at };
  } catch (error) {
    throw moduleError(error, compiled.file);
  }
}

// XXH3-128 of the first `size` bytes of open file `fd`: { read, xxh128 },
// `read` being how many it held, and xxh128 (32 hex digits, canonical,
// big-endian) null when that is fewer. Throws the loader error of a module
// that is not there or does not load.
function hashFile(fd, size) {
  if (hasher === null) hasher = instance();
  const { wasm, at } = hasher;
  const memory = new Uint8Array(wasm.memory.buffer, at, BEFORE + WINDOW);
  const window = memory.subarray(BEFORE);
  const start = at + BEFORE;
  let result;
  if (size <= SHORT) {
    const read = readAt(fd, window, 0, size);
    if (read < size) return { read, xxh128: null };
    result = wasm.xxh128(start, size);
  } else {
    // Whole blocks, all but the file's last 1 to 1024 bytes, then those.
    const blocks = Math.floor((size - 1) / BLOCK);
    wasm.begin();
    for (let position = 0; ; position += WINDOW) {
      const length = Math.min(WINDOW, size - position);
      const read = readAt(fd, window, position, length);
      if (read < length) return { read: position + read, xxh128: null };
      if (position + length < size) {
        wasm.blocks(start, WINDOW / BLOCK);
        memory.copyWithin(0, memory.length - BEFORE);
        continue;
      }
      const whole = blocks - position / BLOCK;
      wasm.blocks(start, whole);
      result = wasm.finish(start + whole * BLOCK, size - blocks * BLOCK, size);
      break;
    }
  }
  // The low 64 bits, then the high 64, each as two little-endian halves.
  const words = new Uint32Array(wasm.memory.buffer, result, 4);
  let xxh128 = '';
  for (let i = 3; i >= 0; i--) xxh128 += words[i].toString(16).padStart(8, '0');
  return { read: size, xxh128 };
}

function hashPath(file) {
  const fd = fs.openSync(file, 'r');
  try {
    return hashFile(fd, fs.fstatSync(fd).size);
  } finally {
    fs.closeSync(fd);
  }
}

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
  let fd;
  let size;
  let hash;
  try {
    fd = fs.openSync(file, 'r');
    size = fs.fstatSync(fd).size;
    if (size === entry.size) hash = hashFile(fd, size);
  } catch (error) {
    return { reason: `cannot be checked against ${manifest}: ${error.message}`, cause: error };
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
  if (hash !== undefined) size = hash.read;
  if (size !== entry.size) return { reason: `is ${size} bytes, where ${manifest} says ${entry.size}`, expected: entry.size, got: size };
  if (hash.xxh128 !== entry.xxh128) {
    return { reason: `has XXH3-128 ${hash.xxh128}, where ${manifest} says ${entry.xxh128}`, expected: entry.xxh128, got: hash.xxh128 };
  }
  return null;
}

// Writes the checksums of `names` (files in `dir`) to dir/checksums.json,
// by rename, so that a reader never sees half of it; the hash is the one the
// loader checks with.
function writeChecksums(dir, names) {
  const entries = {};
  for (const name of names) {
    const { read, xxh128 } = hashPath(path.join(dir, name));
    if (xxh128 === null) throw new Error(`${path.join(dir, name)} changed while it was read`);
    entries[name] = { size: read, xxh128 };
  }
  const to = path.join(dir, MANIFEST);
  const partial = `${to}.partial-${process.pid}`;
  fs.writeFileSync(partial, `${JSON.stringify(entries, null, 2)}\n`);
  fs.renameSync(partial, to);
  return entries;
}

module.exports = { MANIFEST, CHECKSUM_MODULES: MODULES, checksumProblem, writeChecksums };
