'use strict';
// The package as users get it: both module systems, the type declarations,
// and a packed tarball installed offline into an empty project.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..');
const { name } = require('../package.json');

function node(args, cwd) {
  const child = spawnSync(process.execPath, args, { cwd, encoding: 'utf8' });
  assert.equal(child.signal, null, `crashed: ${child.stderr}`);
  assert.equal(child.status, 0, child.stderr);
  return child.stdout.trim();
}

// Loads the package by name both ways in `cwd` and checks that ESM gives the
// very objects require() gives.
const bothSystems = `
  import pkg, { xxh32, xxh64, xxh3, Xxh32, Xxh64 } from '${name}';
  import { createRequire } from 'node:module';
  const cjs = createRequire(import.meta.url)('${name}');
  const same = pkg === cjs && xxh32 === cjs.xxh32 && xxh64 === cjs.xxh64 && xxh3 === cjs.xxh3 &&
    Xxh32 === cjs.Xxh32 && Xxh64 === cjs.Xxh64 && typeof xxh3.Xxh3.withSeed === 'function';
  console.log(same, xxh32('abc').toString(16), new Xxh64().update('abc').digest().toString(16));
`;

describe('module systems', () => {
  it('import gives the same exports object, functions and classes as require', () => {
    assert.equal(node(['--input-type=module', '-e', bothSystems], root), 'true 32d153ff 44bc2cf5ad770999');
  });
});

describe('loader', () => {
  it('says how to build when no binary is there', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-loader-'));
    try {
      fs.copyFileSync(path.join(root, 'index.js'), path.join(dir, 'index.js'));
      const child = spawnSync(process.execPath, ['-e', 'require("./index.js")'], { cwd: dir, encoding: 'utf8' });
      assert.equal(child.status, 1);
      assert.match(child.stderr, /xxhash add-on not built: .*prebuilds\/[^/]+\/xxhash\.node.*build\/xxhash\.node/);
      assert.match(child.stderr, /npm run build/);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  it('prefers a prebuilt binary for this platform over the local build', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-loader-'));
    try {
      fs.copyFileSync(path.join(root, 'index.js'), path.join(dir, 'index.js'));
      const prebuilt = path.join(dir, 'prebuilds', `${process.platform}-${process.arch}`);
      fs.mkdirSync(prebuilt, { recursive: true });
      fs.copyFileSync(path.join(root, 'build', 'xxhash.node'), path.join(prebuilt, 'xxhash.node'));
      fs.mkdirSync(path.join(dir, 'build'));
      fs.writeFileSync(path.join(dir, 'build', 'xxhash.node'), 'not a shared library');
      assert.equal(node(['-e', 'console.log(require("./index.js").xxh32("abc").toString(16))'], dir), '32d153ff');
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('type declarations', () => {
  const tsc = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc');
  it('compile every documented use and refuse the misuses', { skip: !fs.existsSync(tsc) && 'typescript not installed' }, () => {
    node([tsc, '-p', path.join(__dirname, 'types', 'tsconfig.json')], root);
  });
});

describe('packed tarball', () => {
  let work;
  before(() => { work = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-pack-')); });
  after(() => fs.rmSync(work, { recursive: true, force: true }));

  it('installs offline into an empty project, builds, and works from CommonJS and ESM', () => {
    const pack = spawnSync('npm', ['pack', '--silent', '--pack-destination', work], { cwd: root, encoding: 'utf8' });
    assert.equal(pack.status, 0, pack.stderr);
    const tarball = path.join(work, pack.stdout.trim().split('\n').pop());

    const listing = spawnSync('tar', ['-tzf', tarball], { encoding: 'utf8' }).stdout.split('\n');
    assert.ok(listing.includes('package/src/lib/entry.cc'), 'sources shipped');
    assert.ok(!listing.some((f) => /^package\/(build|test|bench)\//.test(f)), 'no build output, tests or benchmarks');

    const project = path.join(work, 'project');
    fs.mkdirSync(project);
    fs.writeFileSync(path.join(project, 'package.json'), '{"name":"consumer","version":"1.0.0","private":true}');
    const install = spawnSync('npm', ['install', '--offline', '--no-audit', '--no-fund', tarball], { cwd: project, encoding: 'utf8' });
    assert.equal(install.status, 0, install.stdout + install.stderr);

    assert.equal(node(['-e', `console.log(require('${name}').xxh3.xxh128('abc').toString(16))`], project),
      '6b05ab6733a618578af5f94892f3950');
    assert.equal(node(['--input-type=module', '-e', bothSystems], project), 'true 32d153ff 44bc2cf5ad770999');
  });
});
