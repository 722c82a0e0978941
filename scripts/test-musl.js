#!/usr/bin/env node
// Builds a linux-*-musl prebuilt add-on as `npm pack` does and tests it under
// the musl build of Bun (scripts/bun-musl.js makes it run on Debian; the
// arm64 one under qemu's user mode), in a copy of the tree with the musl
// binaries in build/ (scripts/stage-tree.js); no Node is built for musl.
//   1. under `bun test`: test/emulated/checks.js (fixture vectors one-shot
//      and streamed, views at odd offsets, workers loading at once), and, on
//      x64, the suite files test/oneshot.test.js (vectors, strings at the
//      edges of the string buffers, errors), test/strings.test.js (the memory
//      kept for string copies, a copy that cannot be allocated) and
//      test/hashers.test.js (streams against xxhsum, finalizers and memory,
//      worker threads); their child processes run under Bun-musl too;
//   2. the differential fuzz of test/fuzz.test.js with its child under
//      Bun-musl and the oracle (libxxhash, glibc x86-64) native.
// Bun is not Node: the cases where it differs (listed below, each with the
// reason) may fail, and are reported; any other failure fails the run.
// Emulation is slow to start and run JavaScript, so arm64 runs the checks and
// a shorter fuzz.
//
//   node scripts/test-musl.js x64|arm64 [fuzz cases, default 2000 on x64, 400 on arm64]
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { bunMusl } = require('./bun-musl.js');
const { ensureDevPackages } = require('./dev-packages.js');
const { prebuild } = require('./prebuild.js');
const { stageTree } = require('./stage-tree.js');

const root = path.resolve(__dirname, '..');
const arch = process.argv[2] || 'x64';
if (!['x64', 'arm64'].includes(arch)) {
  console.error(`usage: node scripts/test-musl.js x64|arm64 [fuzz cases]; not ${arch}`);
  process.exit(1);
}
const platform = arch === 'x64' ? 'linux-x64-musl' : 'linux-arm64-musl';
const fuzzCases = process.argv[3] || (arch === 'x64' ? '2000' : '400');
const seconds = (since) => `${((Date.now() - since) / 1000).toFixed(1)} s`;

// What Bun does otherwise than Node, by test name.
const BUN_DIFFERS = [
  [/^inputs > a Buffer slice out of the shared pool is hashed as its bytes$/,
    "Bun's Buffer.from never takes a small buffer out of a shared pool, so the test has no pooled slice"],
  [/^receivers > methods called on foreign receivers > a method on an object that only inherits the prototype is an illegal invocation$/,
    "Bun makes no signature check of a method's receiver: the add-on's own unwrap refuses it, with its own message"],
  [/^factories and constructors called oddly > in a child process > Xxh(32|64)\.call\((obj|exports)\) is refused/,
    "the same: the call is refused and attaches nothing, with the add-on's message instead of Node's 'Illegal invocation'"],
];
const SUITE_FILES = ['test/emulated/checks.js', ...(arch === 'x64' ? ['test/oneshot.test.js', 'test/strings.test.js', 'test/hashers.test.js'] : [])];

ensureDevPackages(['xxhash', 'libxxhash-dev']);
let started = Date.now();
prebuild({ platforms: [platform] });
const built = path.join(root, 'build-prebuild', platform);
const addons = ['xxhash.node', 'xxhash_extra.node'].map((name) => path.join(built, name));
console.log(`${platform} add-ons built in ${seconds(started)}: ${addons.map((f) => `${path.basename(f)} ${fs.statSync(f).size} bytes`).join(', ')}`);
// As after `npm pack`: the working tree keeps no prebuilt add-on.
fs.rmSync(path.join(root, 'prebuilds'), { recursive: true, force: true });

started = Date.now();
const bun = bunMusl(arch);
const tree = stageTree(path.join(root, `build-test-musl-${arch}`), addons);
console.log(`Bun-musl ${bun.version} (${arch}) ready in ${seconds(started)}: ${bun.command.join(' ')}`);

const times = [];
started = Date.now();
const suite = spawnSync(bun.command[0], [...bun.command.slice(1), 'test', '--timeout', '250000', ...SUITE_FILES.map((f) => `./${f}`)], {
  cwd: tree,
  encoding: 'utf8',
  env: { ...process.env, XXH_CHECKS_ADDONS: 'build' },
  maxBuffer: 256 * 1024 * 1024,
});
times.push(`suite files ${seconds(started)}`);
// bun test reports each case on standard error: "(pass) name", "(fail) name".
const output = `${suite.stdout}${suite.stderr}`;
fs.writeFileSync(path.join(tree, 'bun-test.log'), output);
// Failures are listed again at the end: each name is counted once.
const cases = (kind) => [...output.matchAll(new RegExp(`^\\(${kind}\\) (.*?)(?: \\[[\\d.]+m?s\\])?$`, 'gm'))].map((m) => m[1]);
const passed = cases('pass');
const failed = [...new Set(cases('fail'))];
const skipped = cases('skip');
const expected = failed.filter((name) => BUN_DIFFERS.some(([pattern]) => pattern.test(name)));
const unexpected = failed.filter((name) => !expected.includes(name));
console.log(`${platform} under Bun-musl: ${passed.length} passed, ${failed.length} failed (${expected.length} where Bun differs from Node), ${skipped.length} skipped`);
for (const name of expected) console.log(`  differs: ${name}\n    (${BUN_DIFFERS.find(([p]) => p.test(name))[1]})`);
for (const name of unexpected) console.log(`  FAILED: ${name}`);
const summary = /^\s*(\d+) pass\s*$/m.exec(output);
const suiteOk = unexpected.length === 0 && passed.length > 0 && summary !== null && Number(summary[1]) === passed.length &&
  (suite.status === 0 || failed.length > 0);
if (!suiteOk) console.log(`bun test: status ${suite.status}; its output is in ${path.relative(root, tree)}/bun-test.log`);

started = Date.now();
const fuzz = spawnSync(process.execPath, ['--test', path.join(tree, 'test', 'fuzz.test.js')], {
  stdio: 'inherit',
  cwd: tree,
  env: { ...process.env, XXH_WORKLOAD_NODE: JSON.stringify(bun.command), XXH_FUZZ_CASES: fuzzCases },
});
times.push(`fuzz of ${fuzzCases} cases ${seconds(started)}`);

console.log(`${platform} under Bun-musl: ${times.join(', ')}`);
process.exit(suiteOk && fuzz.status === 0 ? 0 : 1);
