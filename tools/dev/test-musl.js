#!/usr/bin/env node
// Builds a linux-*-musl prebuilt add-on as `npm pack` does and tests it under
// the musl build of Bun (tools/dev/bun-musl.js makes it run on Debian; the
// arm64 one under qemu's user mode), in a copy of the tree with the musl
// binaries in prebuilds/, where the loader finds them by the C library it
// detects (tools/dev/stage-tree.js); no Node is built for musl.
//   1. under `bun test`: test/emulated/checks.js (fixture vectors one-shot
//      and streamed, views at odd offsets, workers loading at once), and, on
//      x64, the suite files test/oneshot.test.js (vectors, strings at the
//      edges of the string buffers, errors), test/strings.test.js (the memory
//      kept for string copies, a copy that cannot be allocated) and
//      test/hashers.test.js (streams against xxhsum, finalizers and memory,
//      worker threads); their child processes run under Bun-musl too;
//   2. the differential fuzz of test/fuzz.test.js with its child under
//      Bun-musl and the oracle (libxxhash, glibc x86-64) native.
// Bun is not Node, and some cases fail under it whatever the C library (its
// Buffer pool, its receivers: docs/runtimes.md). So on x64 the same files run
// again under the glibc build of the same Bun against the glibc prebuilt
// add-on, and the musl run must fail exactly the cases that one fails. Under
// emulation (arm64) every case must pass.
//
//   node tools/dev/test-musl.js x64|arm64 [fuzz cases, default 2000 on x64, 400 on arm64]
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { bunMusl } = require('./bun-musl.js');
const { runtime } = require('./runtimes.js');
const { ensureDevPackages } = require('../shared/dev-packages.js');
const { prebuild } = require('./prebuilt.js');
const { stageTree } = require('./stage-tree.js');

const root = path.resolve(__dirname, '..', '..');
const arch = process.argv[2] || 'x64';
if (!['x64', 'arm64'].includes(arch)) {
  console.error(`usage: node tools/dev/test-musl.js x64|arm64 [fuzz cases]; not ${arch}`);
  process.exit(1);
}
const platform = arch === 'x64' ? 'linux-x64-musl' : 'linux-arm64-musl';
const fuzzCases = process.argv[3] || (arch === 'x64' ? '2000' : '400');
const seconds = (since) => `${((Date.now() - since) / 1000).toFixed(1)} s`;

const SUITE_FILES = ['test/emulated/checks.js', ...(arch === 'x64' ? ['test/oneshot.test.js', 'test/strings.test.js', 'test/hashers.test.js'] : [])];

ensureDevPackages(['xxhash', 'libxxhash-dev']);
let started = Date.now();
prebuild([platform]);
const built = path.join(root, 'build-prebuild', platform);
const addons = ['xxhash.node', 'xxhash_extra.node'].map((name) => path.join(built, name));
console.log(`${platform} add-ons built in ${seconds(started)}: ${addons.map((f) => `${path.basename(f)} ${fs.statSync(f).size} bytes`).join(', ')}`);
// As after `npm pack`: the working tree keeps no prebuilt add-on.
fs.rmSync(path.join(root, 'prebuilds'), { recursive: true, force: true });

started = Date.now();
const bun = bunMusl(arch);
const tree = stageTree(path.join(root, `build-test-musl-${arch}`), addons, path.join('prebuilds', platform));
console.log(`Bun-musl ${bun.version} (${arch}) ready in ${seconds(started)}: ${bun.command.join(' ')}`);

// Runs the suite files under `command` in `tree`; returns the cases that
// passed and failed, by name (bun test reports each on standard error as
// "(pass) name" or "(fail) name", and lists the failures again at the end).
function bunTest(command, tree, checksAddons, logName) {
  const r = spawnSync(command[0], [...command.slice(1), 'test', '--timeout', '250000', ...SUITE_FILES.map((f) => `./${f}`)], {
    cwd: tree,
    encoding: 'utf8',
    env: { ...process.env, XXH_CHECKS_ADDONS: checksAddons },
    maxBuffer: 256 * 1024 * 1024,
  });
  const output = `${r.stdout}${r.stderr}`;
  fs.writeFileSync(path.join(tree, logName), output);
  const cases = (kind) => [...output.matchAll(new RegExp(`^\\(${kind}\\) (.*?)(?: \\[[\\d.]+m?s\\])?$`, 'gm'))].map((m) => m[1]);
  const passed = cases('pass');
  const failed = [...new Set(cases('fail'))].sort();
  const summary = /^\s*(\d+) pass\s*$/m.exec(output);
  const complete = passed.length > 0 && summary !== null && Number(summary[1]) === passed.length && (r.status === 0) === (failed.length === 0);
  if (!complete) console.log(`bun test under ${command.join(' ')}: status ${r.status}; see ${path.join(tree, logName)}`);
  return { passed, failed, complete };
}

const times = [];
started = Date.now();
const musl = bunTest(bun.command, tree, path.join('prebuilds', platform), 'bun-test.log');
times.push(`suite files ${seconds(started)}`);
console.log(`${platform} under Bun-musl ${bun.version}: ${musl.passed.length} passed, ${musl.failed.length} failed`);

// The same files and Bun, glibc builds of both: what fails there is Bun's.
let expectedFailures = [];
if (arch === 'x64') {
  started = Date.now();
  prebuild(['linux-x64']);
  const glibcAddons = ['xxhash.node', 'xxhash_extra.node'].map((name) => path.join(root, 'build-prebuild', 'linux-x64', name));
  fs.rmSync(path.join(root, 'prebuilds'), { recursive: true, force: true });
  const glibcTree = stageTree(path.join(root, 'build-test-musl-x64-glibc'), glibcAddons, path.join('prebuilds', 'linux-x64'));
  const glibcBun = runtime('bun');
  const glibc = bunTest([glibcBun.exe], glibcTree, path.join('prebuilds', 'linux-x64'), 'bun-test.log');
  times.push(`the same under glibc Bun ${seconds(started)}`);
  console.log(`linux-x64 (glibc) under Bun ${glibcBun.version}: ${glibc.passed.length} passed, ${glibc.failed.length} failed`);
  if (!glibc.complete) musl.complete = false;
  expectedFailures = glibc.failed;
}
const unexpected = musl.failed.filter((name) => !expectedFailures.includes(name));
const missing = expectedFailures.filter((name) => !musl.failed.includes(name));
for (const name of musl.failed.filter((n) => expectedFailures.includes(n))) console.log(`  fails under both: ${name}`);
for (const name of unexpected) console.log(`  FAILED with musl only: ${name}`);
for (const name of missing) console.log(`  PASSED with musl only (glibc Bun fails it): ${name}`);
const suiteOk = musl.complete && unexpected.length === 0 && missing.length === 0;

started = Date.now();
const fuzz = spawnSync(process.execPath, ['--test', path.join(tree, 'test', 'fuzz.test.js')], {
  stdio: 'inherit',
  cwd: tree,
  env: { ...process.env, XXH_WORKLOAD_NODE: JSON.stringify(bun.command), XXH_FUZZ_CASES: fuzzCases },
});
times.push(`fuzz of ${fuzzCases} cases ${seconds(started)}`);

console.log(`${platform} under Bun-musl: ${times.join(', ')}`);
process.exit(suiteOk && fuzz.status === 0 ? 0 : 1);
