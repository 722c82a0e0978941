#!/usr/bin/env node
// `npm run build:prebuilt`, which `npm pack` runs first (prepack): builds the
// add-ons the package ships into prebuilds/<platform>/, each one
// self-contained (mimalloc linked in statically, xxHash compiled in), with the
// licence texts of that code in prebuilds/licenses/. `--clean` removes
// prebuilds/ again (postpack), so that in a working tree the add-on that loads
// is the one its own build just made, never a stale prebuilt one.
//
//   node scripts/prebuild.js [--clean] [--verbose]
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { ADDONS, build } = require('./build.js');
const { ensureDevPackages, BUILD } = require('./dev-packages.js');
const { staticMimalloc } = require('./static-mimalloc.js');
const { buildWasm } = require('./build-wasm.js');

const root = path.resolve(__dirname, '..');
const prebuildsDir = path.join(root, 'prebuilds');
const floorHeader = path.join(root, 'cmake', 'glibc-floor.h');

// One entry per shipped platform. `toolchain` holds what a cross build sets:
// `cc` and `cxx`, and `cmakeArgs` such as CMAKE_SYSTEM_NAME/PROCESSOR;
// `packages` are the Debian packages its compilers come in. linux-arm64 is
// cross-compiled here with Debian's AArch64 cross compilers (and its mimalloc
// with them, from the same source).
const TARGETS = [
  { platform: 'linux-x64', triple: 'x86_64-linux-gnu', toolchain: {}, packages: [] },
  {
    platform: 'linux-arm64',
    triple: 'aarch64-linux-gnu',
    toolchain: {
      cc: 'aarch64-linux-gnu-gcc',
      cxx: 'aarch64-linux-gnu-g++',
      cmakeArgs: [`-DCMAKE_TOOLCHAIN_FILE=${path.join(root, 'cmake', 'aarch64-linux-gnu.cmake')}`],
    },
    packages: ['gcc-aarch64-linux-gnu', 'g++-aarch64-linux-gnu'],
  },
];

// Copies into place by rename, so that a reader never sees half a file.
function install(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  const partial = `${to}.partial-${process.pid}`;
  fs.copyFileSync(from, partial);
  fs.renameSync(partial, to);
}

function writeFile(to, text) {
  const partial = `${to}.partial-${process.pid}`;
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.writeFileSync(partial, text);
  fs.renameSync(partial, to);
}

function cacheValue(buildDir, key) {
  const cache = fs.readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
  const match = new RegExp(`^${key}:[A-Z]+=(.*)$`, 'm').exec(cache);
  return match ? match[1] : null;
}

// xxhash.h carries its licence as its first comment.
function xxhashLicense(includeDir) {
  const header = fs.readFileSync(path.join(includeDir, 'xxhash.h'), 'utf8');
  const version = ['MAJOR', 'MINOR', 'RELEASE'].map((part) => new RegExp(`#define XXH_VERSION_${part}\\s+(\\d+)`).exec(header)[1]);
  const comment = /\/\*([\s\S]*?)\*\//.exec(header)[1].split('\n').map((line) => line.replace(/^ \*( |$)/, '')).join('\n').trim();
  return `xxHash ${version.join('.')}, compiled into the prebuilt add-ons from its header xxhash.h:\n\n${comment}\n`;
}

// `platforms`: build only these of TARGETS (all by default).
function prebuild({ quiet = true, platforms = TARGETS.map((t) => t.platform) } = {}) {
  const targets = TARGETS.filter((t) => platforms.includes(t.platform));
  ensureDevPackages([...BUILD, 'dpkg-dev', ...targets.flatMap((t) => t.packages)]);
  const licenses = {};
  for (const { platform, triple, toolchain } of targets) {
    const flags = ['-include', floorHeader, '-ffunction-sections', '-fdata-sections'];
    const mimalloc = staticMimalloc({ triple, cc: toolchain.cc, cflags: flags, cmakeArgs: toolchain.cmakeArgs, quiet });
    const compilers = [
      ...(toolchain.cc ? [`-DCMAKE_C_COMPILER=${toolchain.cc}`] : []),
      ...(toolchain.cxx ? [`-DCMAKE_CXX_COMPILER=${toolchain.cxx}`] : []),
    ];
    const buildDir = build({
      buildDir: path.join(root, 'build-prebuild', platform),
      cmakeArgs: ['-DXXH_ADDON_PREBUILD=ON', `-Dmimalloc_DIR=${mimalloc.configDir}`, ...compilers, ...(toolchain.cmakeArgs || [])],
      targets: ADDONS,
      quiet,
    });
    for (const name of ADDONS) install(path.join(buildDir, `${name}.node`), path.join(prebuildsDir, platform, `${name}.node`));
    licenses['mimalloc.txt'] = `mimalloc ${mimalloc.version} (Debian's source), linked into the prebuilt add-ons:\n\n` +
      fs.readFileSync(mimalloc.license, 'utf8');
    licenses['xxHash.txt'] = xxhashLicense(cacheValue(buildDir, 'XXHASH_INCLUDE_DIR'));
  }
  for (const [file, text] of Object.entries(licenses)) writeFile(path.join(prebuildsDir, 'licenses', file), text);
  // The WebAssembly backend's module, for every other platform.
  buildWasm({ out: path.join(prebuildsDir, 'wasm', 'xxhash.wasm'), quiet });
}

module.exports = { prebuild, prebuildsDir, TARGETS };

if (require.main === module) {
  const args = process.argv.slice(2);
  if (args.includes('--clean')) {
    fs.rmSync(prebuildsDir, { recursive: true, force: true });
  } else {
    try {
      prebuild({ quiet: !args.includes('--verbose') });
    } catch (error) {
      console.error(error.message);
      process.exit(1);
    }
  }
}
