#!/usr/bin/env node
// Builds the win32-x64 prebuilt add-ons as `npm pack` does and runs the test
// suite against them under Debian's wine, with the official Node for Windows
// (22 and 24, tools/dev/runtimes.js), in a copy of the tree with the Windows
// binaries in prebuilds/win32-x64/, where the loader finds them
// (tools/dev/stage-tree.js). The references the tests
// compare with run under wine too, built here for Windows with Debian's
// MinGW-w64: xxhsum from Debian's source of the installed xxhash, and the
// fuzz, stress and soak tests' oracle (test/reference/oracle.c) with that
// source's xxhash.h compiled in.
//
// Not run under wine, each for its reason (they run in the main suite):
//   binary.test.js   reads ELF files with binutils and ldd (the PE file's
//                    exports and imports are checked there, on the tarball);
//   inject.test.js   its fault-injection twins are linked with ELF symbol
//                    wrapping (ld --wrap of the Node-API imports);
//   xxh3-paths.test.js its path-selection twin and the machine's vector state
//                    are built for Linux only;
//   package.test.js  installs the tarball with npm in Linux mount namespaces;
//   tools.test.js    checks this repository's own tooling, which the staged
//                    tree does not carry;
//   web.test.js      the web build in browsers and workerd, run once, by npm test.
//
//   node tools/dev/test-windows.js [runtime...]   (default node-win-22 node-win-24)
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { debianSource } = require('../shared/debian-source.js');
const { ensureDevPackages } = require('../shared/dev-packages.js');
const { prebuild } = require('./prebuilt.js');
const { runtime } = require('./runtimes.js');
const { stageTree } = require('./stage-tree.js');

const root = path.resolve(__dirname, '..', '..');
const work = path.join(root, 'build-test-windows');
const WINE = '/usr/lib/wine/wine64';
const CC = 'x86_64-w64-mingw32-gcc-posix';
const NOT_UNDER_WINE = ['binary.test.js', 'inject.test.js', 'xxh3-paths.test.js', 'package.test.js', 'tools.test.js', 'web.test.js'];
const runtimes = process.argv.slice(2).length > 0 ? process.argv.slice(2) : ['node-win-22', 'node-win-24'];
const seconds = (since) => `${((Date.now() - since) / 1000).toFixed(1)} s`;
// A path as a Windows program under wine sees it (drive Z: is /).
const windowsPath = (file) => `Z:${file.replace(/\//g, '\\')}`;

function run(command, args, options = {}) {
  const r = spawnSync(command, args, { encoding: 'utf8', ...options });
  if (r.error) throw r.error;
  if (r.status !== 0) throw new Error(`${command} ${args.join(' ')} failed (${r.status}): ${r.stdout}${r.stderr}`);
  return r;
}

function installedSource(binaryPackage) {
  const [name, version] = run('dpkg-query', ['-W', '-f=${source:Package} ${source:Version}', binaryPackage]).stdout.trim().split(' ');
  return { name, version };
}

// xxhsum.exe and oracle.exe in build-test-windows/bin, rebuilt when their
// sources change.
function references() {
  const { name, version } = installedSource('xxhash');
  const sourceDir = path.join(work, `xxhash-source-${version}`);
  const stampFile = path.join(sourceDir, 'tree.txt');
  let tree = fs.existsSync(stampFile) ? fs.readFileSync(stampFile, 'utf8') : null;
  if (!tree || !fs.existsSync(path.join(tree, 'cli', 'xxhsum.c'))) {
    tree = debianSource(name, version, sourceDir);
    fs.writeFileSync(stampFile, tree);
  }
  const bin = path.join(work, 'bin');
  const oracle = path.join(root, 'test', 'reference', 'oracle.c');
  const stamp = path.join(bin, 'built.json');
  const inputs = JSON.stringify({ version, oracle: fs.readFileSync(oracle, 'utf8') });
  if (fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8') === inputs) return bin;
  fs.rmSync(bin, { recursive: true, force: true });
  fs.mkdirSync(bin, { recursive: true });
  const cli = ['xxhsum.c', 'xsum_os_specific.c', 'xsum_output.c', 'xsum_sanity_check.c', 'xsum_bench.c'].map((f) => path.join(tree, 'cli', f));
  run(CC, ['-O2', '-static', `-I${tree}`, ...cli, path.join(tree, 'xxhash.c'), '-o', path.join(bin, 'xxhsum.exe')]);
  run(CC, ['-O2', '-static', '-DXXH_INLINE_ALL', `-I${tree}`, oracle, '-o', path.join(bin, 'oracle.exe')]);
  fs.writeFileSync(stamp, inputs);
  return bin;
}

// A wine prefix of ours, set to Windows 10 (Node refuses older versions).
function winePrefix() {
  const wineVersion = run(WINE, ['--version']).stdout.trim().split(/\s+/)[0];
  const prefix = path.join(path.dirname(runtime('node-win-22').dir), `prefix-${wineVersion.replace(/[^\w.-]/g, '_')}`);
  const stamp = path.join(prefix, 'win10');
  if (!fs.existsSync(stamp)) {
    fs.rmSync(prefix, { recursive: true, force: true });
    fs.mkdirSync(prefix, { recursive: true });
    run(WINE, ['winecfg', '-v', 'win10'], { env: { ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all' } });
    fs.writeFileSync(stamp, '');
  }
  return prefix;
}

ensureDevPackages(['wine', 'wine64', 'gcc-mingw-w64-x86-64-posix', 'xxhash', 'dpkg-dev']);
let started = Date.now();
prebuild(['win32-x64']);
const addons = ['xxhash.node', 'xxhash_extra.node'].map((name) => path.join(root, 'build-prebuild', 'win32-x64', name));
console.log(`win32-x64 add-ons built in ${seconds(started)}: ${addons.map((f) => `${path.basename(f)} ${fs.statSync(f).size} bytes`).join(', ')}`);
// As after `npm pack`: the working tree keeps no prebuilt add-on.
fs.rmSync(path.join(root, 'prebuilds'), { recursive: true, force: true });

started = Date.now();
const bin = references();
const prefix = winePrefix();
const tree = stageTree(path.join(work, 'tree'), addons, path.join('prebuilds', 'win32-x64'));
const files = [
  ...fs.readdirSync(path.join(tree, 'test')).filter((f) => f.endsWith('.test.js') && !NOT_UNDER_WINE.includes(f)).sort(),
  'emulated/checks.js',
].map((f) => `test/${f}`);
console.log(`references, wine prefix and tree ready in ${seconds(started)}; under wine: ${files.join(' ')}`);

const wineEnv = {
  ...process.env,
  WINEPREFIX: prefix,
  WINEDEBUG: '-all',
  WINEPATH: windowsPath(bin),
  XXH_REFERENCE_BIN: windowsPath(bin),
};

// Whether this Node starts under this wine at all: under wine 8.0, Node 24's
// V8 cannot reserve the address space of its tables and stops at once
// ("Fatal process out of memory: SegmentedTable::InitializeTable"), whatever
// the flags. That one failure is reported and the runtime passed over; any
// other failure to start fails the run.
const UNSUPPORTED_BY_WINE = /Fatal process out of memory: SegmentedTable::InitializeTable \(subspace allocation\)/;
function startsUnderWine(node) {
  const log = path.join(work, `${node.name}-start.log`);
  const out = fs.openSync(log, 'w');
  spawnSync(WINE, [node.exe, '-e', 'console.log(process.version)'], { cwd: tree, stdio: ['ignore', out, out], env: wineEnv, timeout: 120_000 });
  fs.closeSync(out);
  const text = fs.readFileSync(log, 'utf8');
  if (text.trim() === `v${node.version}`) return true;
  if (UNSUPPORTED_BY_WINE.test(text)) return false;
  throw new Error(`Node ${node.version} for Windows does not start under wine:\n${text}`);
}

const results = [];
for (const name of runtimes) {
  const node = runtime(name);
  started = Date.now();
  if (!startsUnderWine(node)) {
    console.log(`${name} (Node ${node.version} for Windows): NOT RUN, it does not start under this wine ` +
      "(its V8 cannot reserve the address space of its tables there)");
    continue;
  }
  // Node for Windows under wine cannot write to a pipe (EBADF): its output
  // goes to a file.
  const log = path.join(work, `${name}.log`);
  const out = fs.openSync(log, 'w');
  const r = spawnSync(WINE, [node.exe, '--test', ...files], {
    cwd: tree,
    stdio: ['ignore', out, out],
    env: wineEnv,
    timeout: 1_500_000,
  });
  fs.closeSync(out);
  const text = fs.readFileSync(log, 'utf8');
  const count = (key) => Number((new RegExp(`^# ${key} (\\d+)$`, 'm').exec(text) || [])[1]);
  const counts = Object.fromEntries(['tests', 'pass', 'fail', 'cancelled', 'skipped'].map((key) => [key, count(key)]));
  const skips = [...text.matchAll(/^\s*ok \d+ - (.*) # SKIP (.*)$/gm)].map((m) => `${m[1]} (${m[2]})`);
  const ok = r.status === 0 && counts.fail === 0 && counts.cancelled === 0 && counts.pass > 0;
  results.push(ok);
  console.log(`${name} (Node ${node.version} for Windows) under wine: ${counts.tests} tests, ${counts.pass} passed, ` +
    `${counts.fail} failed, ${counts.cancelled} cancelled, ${counts.skipped} skipped, ${seconds(started)}` +
    `${ok ? '' : `; status ${r.status}${r.error ? ` (${r.error.message})` : ''}, see ${path.relative(root, log)}`}`);
  for (const skip of skips) console.log(`  skipped: ${skip}`);
  if (!ok) {
    // Each failure with the first lines of its error: CI keeps only this output.
    for (const m of text.matchAll(/^(\s*)not ok \d+ - (.*)\n((?:\1 .*\n)*)/gm)) {
      const detail = /^\s*error: [|>]?-?\s*\n?((?:.*\n){0,8})/m.exec(m[3]);
      console.log(`  not ok: ${m[2]}${detail ? `\n${detail[1].replace(/^\s*/gm, '      ').trimEnd()}` : ''}`);
    }
  }
}
process.exit(results.length > 0 && results.every(Boolean) ? 0 : 1);
