'use strict';
// What the test runs need: the system packages, the locked npm packages, the
// build they test, the packed tarball that the package tests install (and
// which test files install it), and the list of test files in a tree.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { build } = require('../../scripts/build.js');
const { buildWasm, buildWebWasm } = require('../shared/build-wasm.js');
const { buildWeb } = require('../shared/build-web.js');
const { ensureDevPackages } = require('../shared/dev-packages.js');

const root = path.resolve(__dirname, '..', '..');
const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';

function ensureTestPackages() {
  ensureDevPackages();
}

function npmRun(args, options = {}) {
  const result = spawnSync(npm, args, { cwd: root, encoding: 'utf8', ...options });
  if (result.status !== 0) {
    process.stderr.write(`${result.stdout || ''}${result.stderr || ''}`);
    throw new Error(`npm ${args.join(' ')} failed with status ${result.status}`);
  }
  return result.stdout;
}

// The locked packages in node_modules (a fresh clone has none), and, unless
// no test installs the tarball (`cache` false), the package's own
// dependencies in npm's cache, where the tests' offline installs of it find
// them.
function ensureNodeModules({ cache = true } = {}) {
  const locked = Object.entries(JSON.parse(fs.readFileSync(path.join(root, 'package-lock.json'), 'utf8')).packages)
    .filter(([key]) => key.startsWith('node_modules/'));
  if (!locked.every(([key]) => fs.existsSync(path.join(root, key, 'package.json')))) {
    npmRun(['install', '--ignore-scripts', '--no-audit', '--no-fund'], { stdio: 'inherit' });
  }
  for (const [key, entry] of locked) {
    if (cache && !entry.dev) npmRun(['cache', 'add', '--prefer-offline', `${key.slice('node_modules/'.length)}@${entry.version}`]);
  }
}

// build/ as the suite tests it: the add-ons with their test-only twins
// (fault injection, and XXH3 path selection), and beside them the
// WebAssembly backend's module (our own flow only: it needs clang and
// wasm-ld, which a user's build never does), and the web build (web/gen/)
// around its own module.
function buildForTests() {
  const dir = build({ faultInjection: true, pathSelection: true, quiet: true });
  buildWasm({ out: path.join(dir, 'xxhash.wasm') });
  buildWeb(buildWebWasm({ out: path.join(dir, 'xxhash-web.wasm') }));
  return dir;
}

// `npm pack` as a publisher runs it (prebuilt add-on included), into a
// temporary folder; returns the tarball's path.
function packTarball() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-tarball-'));
  const out = npmRun(['pack', '--pack-destination', dir]);
  return path.join(dir, out.trim().split('\n').pop());
}

// Whether any of `files` installs the packed tarball: whether it, or a file
// it requires (followed through this repository), names XXH_TARBALL, as
// test/helpers/package.js does.
function needsTarball(files) {
  const seen = new Set();
  const visit = (file) => {
    if (seen.has(file) || !file.startsWith(root + path.sep) || file.includes(`${path.sep}node_modules${path.sep}`)) return false;
    seen.add(file);
    const text = fs.readFileSync(file, 'utf8');
    if (text.includes('XXH_TARBALL')) return true;
    const specs = [...text.matchAll(/(?:require\(\s*|\bfrom\s+|\bimport\(\s*)['"](\.{1,2}\/[^'"]+)['"]/g)].map((m) => m[1]);
    return specs.some((spec) => {
      let resolved;
      try {
        resolved = require.resolve(path.resolve(path.dirname(file), spec));
      } catch {
        return false;
      }
      return visit(resolved);
    });
  };
  return files.some((file) => visit(path.resolve(file)));
}

// Test files that run once, in npm test, and not again in the suite's other
// runs (each Node release, the sanitized build, the WebAssembly backend):
// web.test.js drives browsers, bundlers and workerd over the web build, which
// none of those changes.
const ONCE = new Set(['web.test.js']);

// The suite's files; `once` false leaves out those that run once.
function testFiles(testDir, { once = false } = {}) {
  return fs.readdirSync(testDir).filter((f) => f.endsWith('.test.js') && (once || !ONCE.has(f))).sort()
    .map((f) => path.join(testDir, f));
}

module.exports = { buildForTests, ensureNodeModules, ensureTestPackages, needsTarball, packTarball, testFiles };
