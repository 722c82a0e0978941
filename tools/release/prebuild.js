#!/usr/bin/env node
// `npm run build:prebuilt`, which `npm pack` runs first (prepack): builds the
// add-ons the package ships into prebuilds/<platform>/, each one
// self-contained (mimalloc linked in statically, xxHash compiled in, the C++
// runtime linked in or not needed), with the licence texts of that code in
// prebuilds/licenses/, and beside each platform's add-ons their sizes and
// XXH3-128 in checksums.json, which the loader checks a file against before
// loading it (lib/backend/checksums.js). The platforms build side by side,
// each in a process of its own. `--clean` removes prebuilds/ again
// (postpack), so that in a working tree the add-on that loads is the one its
// own build just made, never a stale prebuilt one.
//
//   node tools/release/prebuild.js [--clean] [--verbose] [--platform NAME]...
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { ADDONS, build } = require('../../scripts/build.js');
const { ensureDevPackages, BUILD } = require('../shared/dev-packages.js');
const { mimallocSource, staticMimalloc } = require('./static-mimalloc.js');
const { zig, zigTarget } = require('../shared/toolchains.js');
const { buildWasm, buildWebWasm } = require('../shared/build-wasm.js');
const { buildWeb } = require('../shared/build-web.js');
const { writeChecksums, CHECKSUM_MODULES } = require('../../lib/backend/checksums.js');

const root = path.resolve(__dirname, '..', '..');
const prebuildsDir = path.join(root, 'prebuilds');
const floorHeader = path.join(root, 'cmake', 'glibc-floor.h');
const shippedWasm = path.join(prebuildsDir, 'wasm', 'xxhash.wasm');
const MINGW = 'x86_64-w64-mingw32';

// One entry per shipped platform. `toolchain()` gives what a cross build
// sets: `cc` and `cxx`, and `cmakeArgs` such as a CMake toolchain file;
// `packages` are the Debian packages its compilers come in. `isolated`: the
// toolchain must see none of this machine's headers, so xxhash.h is handed
// to it alone.
//   linux-arm64: Debian's AArch64 cross compilers (glibc).
//   linux-*-musl: zig (tools/shared/toolchains.js), with musl and LLVM's libc++
//     linked in statically.
//   win32-x64: Debian's MinGW-w64 (POSIX threads), the C++ runtime and
//     threads library linked in statically.
const TARGETS = [
  { platform: 'linux-x64', triple: 'x86_64-linux-gnu', toolchain: () => ({}), packages: [] },
  {
    platform: 'linux-arm64',
    triple: 'aarch64-linux-gnu',
    toolchain: () => ({
      cc: 'aarch64-linux-gnu-gcc',
      cxx: 'aarch64-linux-gnu-g++',
      cmakeArgs: [`-DCMAKE_TOOLCHAIN_FILE=${path.join(root, 'cmake', 'aarch64-linux-gnu.cmake')}`],
    }),
    packages: ['gcc-aarch64-linux-gnu', 'g++-aarch64-linux-gnu'],
  },
  ...[['linux-x64-musl', 'x86_64'], ['linux-arm64-musl', 'aarch64']].map(([platform, processor]) => ({
    platform,
    triple: `${processor}-linux-musl`,
    toolchain: () => ({ cmakeArgs: [`-DCMAKE_TOOLCHAIN_FILE=${zigTarget(`${processor}-linux-musl`, processor).toolchainFile}`] }),
    packages: [],
    zig: true,
    isolated: true,
  })),
  {
    platform: 'win32-x64',
    triple: MINGW,
    toolchain: () => ({ cmakeArgs: [`-DCMAKE_TOOLCHAIN_FILE=${path.join(root, 'cmake', `${MINGW}.cmake`)}`] }),
    packages: ['gcc-mingw-w64-x86-64-posix', 'g++-mingw-w64-x86-64-posix'],
    isolated: true,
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

// xxhash.h alone, for a toolchain that must not see /usr/include.
function isolatedXxhashInclude() {
  const dir = path.join(root, 'build-prebuild', 'xxhash-include');
  const from = '/usr/include/xxhash.h';
  const to = path.join(dir, 'xxhash.h');
  if (!fs.existsSync(to) || !fs.readFileSync(to).equals(fs.readFileSync(from))) install(from, to);
  return dir;
}

// What every build needs before any runs, so that builds side by side share
// it without racing: the Debian packages, mimalloc's source, zig, and the
// WebAssembly module the checksums are computed with (checksum.wasm, the
// loader's own). A full build (`wasm`) makes the modules the package ships,
// first; otherwise one already built is used (build/checksum.wasm, as npm
// test builds it), or those are built.
function prepare(targets, { wasm = false, quiet = true } = {}) {
  // The Windows add-on links against node.exe's exports, which only the
  // node-api-headers package lists: say so before any build starts.
  try {
    require.resolve('node-api-headers');
  } catch {
    throw new Error('the prebuilt add-ons need the node-api-headers package: run `npm install` in this clone first');
  }
  ensureDevPackages([...BUILD, 'dpkg-dev', ...targets.flatMap((t) => t.packages)]);
  mimallocSource();
  if (targets.some((t) => t.zig)) zig();
  if (wasm || !CHECKSUM_MODULES.some((file) => fs.existsSync(file))) buildWasm({ out: shippedWasm, quiet });
  // The web build (web/gen/) ships in the tarball too, made around its own module.
  if (wasm) buildWeb(buildWebWasm({ out: path.join(root, 'build-prebuild', 'xxhash-web.wasm'), quiet }));
}

function buildTarget({ platform, triple, toolchain: toolchainOf, isolated }, quiet) {
  const toolchain = toolchainOf();
  const flags = ['-include', floorHeader, '-ffunction-sections', '-fdata-sections'];
  const mimalloc = staticMimalloc({ triple, cc: toolchain.cc, cflags: flags, cmakeArgs: toolchain.cmakeArgs, quiet });
  const compilers = [
    ...(toolchain.cc ? [`-DCMAKE_C_COMPILER=${toolchain.cc}`] : []),
    ...(toolchain.cxx ? [`-DCMAKE_CXX_COMPILER=${toolchain.cxx}`] : []),
  ];
  const buildDir = build({
    buildDir: path.join(root, 'build-prebuild', platform),
    cmakeArgs: ['-DXXH_ADDON_PREBUILD=ON', `-Dmimalloc_DIR=${mimalloc.configDir}`, ...compilers, ...(toolchain.cmakeArgs || []),
      ...(isolated ? [`-DXXHASH_INCLUDE_DIR=${isolatedXxhashInclude()}`, '-DPKG_CONFIG_EXECUTABLE=/bin/false'] : [])],
    targets: ADDONS,
    quiet,
  });
  for (const name of ADDONS) install(path.join(buildDir, `${name}.node`), path.join(prebuildsDir, platform, `${name}.node`));
  writeChecksums(path.join(prebuildsDir, platform), ADDONS.map((name) => `${name}.node`));
  writeFile(path.join(prebuildsDir, 'licenses', 'mimalloc.txt'),
    `mimalloc ${mimalloc.version} (Debian's source), linked into the prebuilt add-ons:\n\n` + fs.readFileSync(mimalloc.license, 'utf8'));
  writeFile(path.join(prebuildsDir, 'licenses', 'xxHash.txt'), xxhashLicense(cacheValue(buildDir, 'XXHASH_INCLUDE_DIR')));
}

const selected = (platforms) => TARGETS.filter((t) => platforms.includes(t.platform));

// `platforms`: build only these of TARGETS (all by default), one after the
// other, in this process.
function prebuild({ quiet = true, platforms = TARGETS.map((t) => t.platform) } = {}) {
  const targets = selected(platforms);
  prepare(targets, { quiet });
  for (const target of targets) buildTarget(target, quiet);
}

// The same, each platform in a child process of its own, all at once. A
// child's output is shown when it fails (or with `quiet` off) and, at the
// end, how long each took. `wasm`: build the shipped WebAssembly module too.
async function prebuildInParallel({ quiet = true, platforms = TARGETS.map((t) => t.platform), wasm = false } = {}) {
  const targets = selected(platforms);
  prepare(targets, { wasm, quiet });
  const started = Date.now();
  const results = await Promise.all(targets.map(({ platform }) => new Promise((resolve) => {
    const args = [__filename, '--platform', platform, '--prepared', ...(quiet ? [] : ['--verbose'])];
    const child = spawn(process.execPath, args, { cwd: root, stdio: ['ignore', 'pipe', 'pipe'] });
    const output = [];
    child.stdout.on('data', (chunk) => output.push(chunk));
    child.stderr.on('data', (chunk) => output.push(chunk));
    child.on('close', (status) => resolve({ platform, status, output: Buffer.concat(output).toString(), seconds: (Date.now() - started) / 1000 }));
  })));
  const failed = results.filter((r) => r.status !== 0);
  for (const r of results) if (!quiet || r.status !== 0) process.stderr.write(`--- ${r.platform}\n${r.output}`);
  if (failed.length > 0) throw new Error(`prebuilt add-ons failed: ${failed.map((r) => r.platform).join(', ')}`);
  return results.map(({ platform, seconds }) => ({ platform, seconds }));
}

module.exports = { prebuild, prebuildInParallel, prebuildsDir, TARGETS };

if (require.main === module) {
  const args = process.argv.slice(2);
  const quiet = !args.includes('--verbose');
  const platforms = args.flatMap((arg, i) => (args[i - 1] === '--platform' ? [arg] : []));
  const unknown = platforms.filter((p) => !TARGETS.some((t) => t.platform === p));
  if (args.includes('--clean')) {
    fs.rmSync(prebuildsDir, { recursive: true, force: true });
  } else if (unknown.length > 0) {
    console.error(`unknown platform ${unknown.join(', ')}; known: ${TARGETS.map((t) => t.platform).join(', ')}`);
    process.exit(1);
  } else if (args.includes('--prepared')) {
    // A child of prebuildInParallel: the shared pieces are there.
    try {
      for (const target of selected(platforms)) buildTarget(target, quiet);
    } catch (error) {
      console.error(error.message);
      process.exit(1);
    }
  } else {
    // The WebAssembly backend's module, for every other platform, in a full
    // build (as npm pack makes one).
    const options = { quiet, ...(platforms.length > 0 ? { platforms } : { wasm: true }) };
    prebuildInParallel(options).then((times) => {
      if (process.env.XXH_PREBUILD_TIMES) console.error(times.map((t) => `${t.platform} ${t.seconds.toFixed(1)} s`).join(', '));
    }).catch((error) => {
      console.error(error.message);
      process.exit(1);
    });
  }
}
