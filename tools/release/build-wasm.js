#!/usr/bin/env node
// Builds the WebAssembly backend's module (src/wasm/) with Debian's clang and
// wasm-ld, with no C library: build/xxhash.wasm by default, or the file given.
// The system's xxhash.h is the hashing code, as for the native add-on.
//
//   node tools/release/build-wasm.js [OUT] [--scalar]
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
// --scalar leaves out the SIMD128 stripe loop (xxhash.h's scalar one), for
// comparing the two.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { run } = require('../../scripts/build.js');
const { ensureDevPackages } = require('../dev/dev-packages.js');

const root = path.resolve(__dirname, '..', '..');
const WASM_PACKAGES = ['clang-14', 'lld-14', 'libxxhash-dev'];
const CLANG = 'clang-14';
const XXHASH_HEADER = '/usr/include/xxhash.h';

const FLAGS = [
  '--target=wasm32', '-nostdlib', '-O3', '-msimd128', '-mbulk-memory', '-fvisibility=hidden',
  '-Wall', '-Wextra', '-Werror',
  // wasm-ld: a library with no start function, its heap's start exported
  // (where JavaScript places inputs), a 64 KiB stack.
  '-fuse-ld=lld', '-Wl,--no-entry', '-Wl,--export=__heap_base', '-Wl,-z,stack-size=65536',
];

function buildWasm({ out = path.join(root, 'build', 'xxhash.wasm'), scalar = false, quiet = true } = {}) {
  ensureDevPackages(WASM_PACKAGES);
  const work = path.join(root, 'build-wasm');
  // xxhash.h alone in an include folder: the system's /usr/include holds
  // glibc's headers, which a build with no C library must not see.
  const include = path.join(work, 'include');
  fs.mkdirSync(include, { recursive: true });
  const link = path.join(include, 'xxhash.h');
  fs.rmSync(link, { force: true });
  fs.symlinkSync(XXHASH_HEADER, link);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const partial = `${out}.partial-${process.pid}`;
  run(CLANG, [
    ...FLAGS, ...(scalar ? [] : ['-DXXH_WASM_SIMD_ACC']),
    '-isystem', path.join(root, 'src', 'wasm', 'include'), '-isystem', include,
    '-o', partial, path.join(root, 'src', 'wasm', 'xxhash_wasm.c'),
  ], { quiet });
  // The module must need nothing from its host.
  const imports = WebAssembly.Module.imports(new WebAssembly.Module(fs.readFileSync(partial)));
  if (imports.length > 0) {
    fs.rmSync(partial, { force: true });
    throw new Error(`xxhash.wasm imports ${imports.map((i) => `${i.module}.${i.name}`).join(', ')}`);
  }
  fs.renameSync(partial, out);
  return out;
}

module.exports = { buildWasm, WASM_PACKAGES };

if (require.main === module) {
  const args = process.argv.slice(2);
  const out = args.find((a) => !a.startsWith('--'));
  try {
    console.log(buildWasm({ out: out && path.resolve(out), scalar: args.includes('--scalar'), quiet: false }));
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
