#!/usr/bin/env node
// Builds the WebAssembly backend's module (src/wasm/) with Debian's clang and
// wasm-ld, with no C library: build/xxhash.wasm by default, or the file given,
// and beside it checksum.wasm, the XXH3-128 the loader checks prebuilt
// add-ons with (src/wasm/checksum.c). The system's xxhash.h is the hashing
// code, as for the native add-on.
//
//   node tools/shared/build-wasm.js [OUT] [--scalar | --web]
//
// Flags, and why:
//   --target=wasm32 -nostdlib   no libc and no imports: src/wasm/include
//                      declares the three memory functions xxhash.h calls,
//                      which clang makes inline code or bulk-memory ops;
//   -O3 -msimd128      SIMD128 for XXH3's stripe loop (src/wasm/xxh3_simd.h)
//                      and wherever clang vectorises;
//   -mbulk-memory      memcpy and memset of unknown size as memory.copy and
//                      memory.fill, one instruction each;
//   no -ffreestanding, no -fno-builtin: with -msimd128, clang 14 then gives
//                      wrong XXH3 values for 17 to 299 bytes.
// --scalar leaves out XXH3's SIMD128 stripe loop (xxhash.h's scalar steps),
// for comparing the two; it does not change checksum.wasm. --web builds the
// web build's module instead (build/xxhash-web.wasm by default), made for
// size, as a bundle carries it: -Oz and no names section, under 9 KB as
// gzipped base64, the SIMD128 stripe loop kept. The long-input code of
// src/wasm/xxh3_simd.h is written so that -Oz loses little there (one stripe
// loop, no per-stripe calls, no memory.copy): -O2 or -O3 in a second object
// would cost more bytes than it gains. Beside it, the same way, the web
// build's small module of XXH32 and XXH64 alone (xxhash-light.wasm,
// XXH_WASM_LIGHT), for an app that uses only those two.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { run } = require('../../scripts/build.js');
const { ensureDevPackages } = require('./dev-packages.js');

const root = path.resolve(__dirname, '..', '..');
const WASM_PACKAGES = ['clang-14', 'lld-14', 'libxxhash-dev'];
const CLANG = 'clang-14';
const XXHASH_HEADER = '/usr/include/xxhash.h';
const CHECKSUM_WASM = 'checksum.wasm';

const FLAGS = [
  '--target=wasm32', '-nostdlib', '-O3', '-msimd128', '-mbulk-memory', '-fvisibility=hidden',
  '-Wall', '-Wextra', '-Werror',
  // wasm-ld: a library with no start function, its heap's start exported
  // (where JavaScript places inputs), a 64 KiB stack.
  '-fuse-ld=lld', '-Wl,--no-entry', '-Wl,--export=__heap_base', '-Wl,-z,stack-size=65536',
];

// Every file under `dir`, sorted.
function filesUnder(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))
    .flatMap((e) => (e.isDirectory() ? filesUnder(path.join(dir, e.name)) : [path.join(dir, e.name)]));
}

// What a module is made from: the compiler's arguments, every file of
// src/wasm/ (its sources include one another), xxhash.h and this script.
function inputsDigest(args) {
  const hash = crypto.createHash('sha256').update(JSON.stringify(args));
  for (const file of [__filename, XXHASH_HEADER, ...filesUnder(path.join(root, 'src', 'wasm'))]) {
    hash.update(`${file}\0`).update(fs.readFileSync(file));
  }
  return hash.digest('hex');
}

// A stamp per module made, in build-wasm/made/: its path, the digest of its
// inputs, and its size and time. A module made before from the same inputs,
// and untouched since, is kept: a test file run on its own then starts in a
// second.
const STAMPS = path.join(root, 'build-wasm', 'made');
const stampFile = (out) => path.join(STAMPS, `${crypto.createHash('sha256').update(out).digest('hex').slice(0, 16)}.json`);

function madeFrom(out, digest) {
  const { size, mtimeMs } = fs.statSync(out);
  return JSON.stringify({ out, digest, size, mtimeMs });
}

const upToDate = (out, digest) => fs.existsSync(out) && fs.existsSync(stampFile(out)) &&
  fs.readFileSync(stampFile(out), 'utf8') === madeFrom(out, digest);

function stamp(out, digest) {
  fs.mkdirSync(STAMPS, { recursive: true });
  // The stamps of modules since removed (a temporary tree's) go.
  for (const name of fs.readdirSync(STAMPS)) {
    let made = null;
    try {
      made = JSON.parse(fs.readFileSync(path.join(STAMPS, name), 'utf8')).out;
    } catch {}
    if (!made || !fs.existsSync(made)) fs.rmSync(path.join(STAMPS, name), { force: true });
  }
  fs.writeFileSync(stampFile(out), madeFrom(out, digest));
}

// Compiles `source` to `out` by way of a partial file, refused if it imports
// anything: the modules must need nothing from their host.
function compileModule(source, out, { flags = [], include, quiet, size = false }) {
  const args = [...FLAGS.map((f) => (size && f === '-O3' ? '-Oz' : f)), ...(size ? ['-Wl,--strip-all'] : []), ...flags, '-isystem', path.join(root, 'src', 'wasm', 'include'), '-isystem', include, source];
  const digest = inputsDigest(args);
  if (upToDate(out, digest)) return;
  fs.rmSync(stampFile(out), { force: true });
  const partial = `${out}.partial-${process.pid}`;
  run(CLANG, [...args, '-o', partial], { quiet });
  const imports = WebAssembly.Module.imports(new WebAssembly.Module(fs.readFileSync(partial)));
  if (imports.length > 0) {
    fs.rmSync(partial, { force: true });
    throw new Error(`${path.basename(out)} imports ${imports.map((i) => `${i.module}.${i.name}`).join(', ')}`);
  }
  fs.renameSync(partial, out);
  stamp(out, digest);
}

// xxhash.h alone in an include folder: the system's /usr/include holds
// glibc's headers, which a build with no C library must not see.
function xxhashInclude() {
  ensureDevPackages(WASM_PACKAGES);
  const include = path.join(root, 'build-wasm', 'include');
  fs.mkdirSync(include, { recursive: true });
  const link = path.join(include, 'xxhash.h');
  fs.rmSync(link, { force: true });
  fs.symlinkSync(XXHASH_HEADER, link);
  return include;
}

function buildWasm({ out = path.join(root, 'build', 'xxhash.wasm'), scalar = false, quiet = true } = {}) {
  const include = xxhashInclude();
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const src = path.join(root, 'src', 'wasm');
  compileModule(path.join(src, 'xxhash_wasm.c'), out, { flags: scalar ? [] : ['-DXXH_WASM_SIMD_ACC'], include, quiet });
  compileModule(path.join(src, 'checksum.c'), path.join(path.dirname(out), CHECKSUM_WASM), { include, quiet });
  return out;
}

// The web build's module: the same source, made for size.
// Returns both modules' paths, as buildWeb() takes them.
function buildWebWasm({ out = path.join(root, 'build', 'xxhash-web.wasm'), quiet = true } = {}) {
  const include = xxhashInclude();
  const source = path.join(root, 'src', 'wasm', 'xxhash_wasm.c');
  const lightWasm = path.join(path.dirname(out), 'xxhash-light.wasm');
  fs.mkdirSync(path.dirname(out), { recursive: true });
  compileModule(source, out, { flags: ['-DXXH_WASM_SIMD_ACC'], include, quiet, size: true });
  // No SIMD128 and no SLP vectorising there: clang's vector form of XXH32's
  // four lanes runs 1.2x slower in V8 from 1 KiB on, and is bigger.
  compileModule(source, lightWasm, { flags: ['-DXXH_WASM_LIGHT', '-mno-simd128', '-fno-slp-vectorize'], include, quiet, size: true });
  return { wasm: out, lightWasm };
}

module.exports = { buildWasm, buildWebWasm, WASM_PACKAGES };

if (require.main === module) {
  const args = process.argv.slice(2);
  const out = args.find((a) => !a.startsWith('--'));
  try {
    const options = { ...(out ? { out: path.resolve(out) } : {}), quiet: false };
    console.log(args.includes('--web') ? buildWebWasm(options) : buildWasm({ ...options, scalar: args.includes('--scalar') }));
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
