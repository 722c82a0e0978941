'use strict';
// The binaries, source-built and prebuilt, of both add-ons (the main one and
// xxhash-napi/extra's): what they export, what they allocate with, that they
// load cleanly wherever Node runs JavaScript, and what the prebuilt ones need
// of the machine.
const { describe, it } = require('node:test');

const { nativeOnly } = require('./helpers/backend');

// What is checked here is the native add-on's binary.
const nativeOnlyReason = nativeOnly('the binary and symbol checks');
if (nativeOnlyReason) {
  it('binary and symbol checks', { skip: nativeOnlyReason }, () => {});
  return;
}
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const { SHIPPED_PLATFORMS, platform, prebuiltAddon } = require('./helpers/package.js');
const { runNode } = require('./helpers/child');
const { MODULE_KEYS, XXH3_KEYS } = require('./helpers/shape');

const root = path.join(__dirname, '..');
const buildDir = path.join(root, 'build');
const sourceBuilt = path.join(buildDir, 'xxhash.node');

// The add-on as built from source (in this tree, what the loader finds) and
// as the package ships it prebuilt. `load` is how a child loads it, and
// `workerLoad` how a worker thread of that child does.
const BINARIES = [
  { kind: 'source-built', file: () => sourceBuilt, load: () => "require('./')", workerLoad: () => 'require(process.cwd())' },
  {
    kind: 'prebuilt',
    file: () => prebuiltAddon(),
    load: () => `require(${JSON.stringify(prebuiltAddon())})`,
    workerLoad: () => `require(${JSON.stringify(prebuiltAddon())})`,
  },
];

// Each shipped add-on, with a call that allocates (a long string input).
const ADDONS = [
  { name: 'xxhash', allocates: (m) => `${m}.xxh32('x'.repeat(100000))` },
  { name: 'xxhash_extra', allocates: (m) => `${m}.Xxh128.withSeed().update('x'.repeat(100000)).digest()` },
];
const addonFile = (kind, name) => (kind === 'source-built' ? path.join(buildDir, `${name}.node`) : prebuiltAddon(name));

function dynamicSymbols(file, flag) {
  const nm = spawnSync('nm', ['-D', flag, file], { encoding: 'utf8' });
  assert.equal(nm.status, 0, nm.stderr);
  return nm.stdout.split('\n').filter(Boolean).map((line) => line.trim().split(/\s+/).pop());
}


const processAllocator = /^(malloc|calloc|realloc|free|posix_memalign|aligned_alloc|memalign|valloc|_Znwm|_Znam|_ZdlPv|_ZdaPv|_ZnwmSt11align_val_t|_ZdlPvm)$/;

for (const binary of BINARIES) {
  const { load } = binary;

  for (const addon of ADDONS) describe(`shared library ${addon.name}.node (${binary.kind})`, () => {
    const file = () => addonFile(binary.kind, addon.name);
    it('exports only the module entry', () => {
      assert.deepEqual(dynamicSymbols(file(), '--defined-only'), ['napi_register_module_v1']);
    });

    // The sanitized build routes allocations to the C library on purpose, so
    // that AddressSanitizer can see them; the prebuilt one is never sanitized.
    it('allocates through mimalloc only, never through the process allocator',
      { skip: binary.kind === 'source-built' && process.env.XXH_SANITIZED === '1' }, () => {
        const undefinedSymbols = dynamicSymbols(file(), '--undefined-only').map((s) => s.replace(/@.*/, ''));
        assert.deepEqual(undefinedSymbols.filter((s) => processAllocator.test(s)), []);
        if (binary.kind === 'source-built') {
          assert.ok(undefinedSymbols.includes('mi_malloc'));
        } else {
          // Its mimalloc is inside: nothing of mimalloc's is imported, and
          // mimalloc's own environment options reach that copy.
          assert.deepEqual(undefinedSymbols.filter((s) => /^_?mi_/.test(s)), []);
          const code = addon.allocates(`require(${JSON.stringify(file())})`);
          const child = runNode({ code, cwd: root, env: { MIMALLOC_VERBOSE: '1' } });
          assert.equal(child.status, 0, child.stderr);
          assert.match(child.stderr, /^mimalloc: process init/m);
        }
      });

    // The test-only twins are steered by environment variables; a shipped
    // binary must not even hold their names. Each twin holds its own, which
    // shows that a name in the binary is found.
    it('holds none of the test-only twins\' environment switches', () => {
      const shipped = fs.readFileSync(file());
      for (const [name, twin] of [['XXH_TEST_XXH3_PATH', 'xxhash_paths.node'], ['XXH_FAIL', 'xxhash_inject.node']]) {
        assert.ok(fs.readFileSync(path.join(buildDir, twin)).includes(name), `${twin} does not hold ${name}`);
        assert.equal(shipped.includes(name), false, `the ${binary.kind} ${addon.name}.node holds ${name}`);
      }
    });
  });

  describe(`loading (${binary.kind})`, () => {
    it('returns one exports object per environment, the same on every require', () => {
      const child = runNode({ cwd: root, code: `
        const a = ${load()}; const b = ${load()};
        if (a !== b) throw new Error('second require gave another object');
        console.log(JSON.stringify(Object.keys(a)), JSON.stringify(Object.keys(a.xxh3)));
      ` });
      assert.equal(child.status, 0, child.stderr);
      assert.equal(child.stdout.trim(), `${JSON.stringify(MODULE_KEYS)} ${JSON.stringify(XXH3_KEYS)}`);
    });

    it('builds full exports in worker threads loading it at the same time', () => {
      const child = runNode({ cwd: root, code: `
        const { Worker } = require('node:worker_threads');
        const main = ${load()};
        const expected = main.xxh3.xxh128('abc');
        const code = ${JSON.stringify(`const m = ${binary.workerLoad()}; const { parentPort } = require('node:worker_threads');` +
          "parentPort.postMessage({ keys: Object.keys(m).concat(Object.keys(m.xxh3)), h: m.xxh3.xxh128('abc') });")};
        const results = [];
        for (let i = 0; i < 8; i++) {
          const w = new Worker(code, { eval: true });
          w.on('error', (e) => { console.error(e); process.exitCode = 3; });
          w.on('message', (msg) => results.push(msg));
        }
        process.on('exit', () => {
          const ok = results.length === 8 && results.every((r) => r.h === expected &&
            r.keys.join() === '${[...MODULE_KEYS, ...XXH3_KEYS].join()}');
          console.log(ok ? 'ok' : JSON.stringify(results, (k, v) => typeof v === 'bigint' ? String(v) : v));
        });
      ` });
      assert.equal(child.signal, null, 'crashed');
      assert.equal(child.status, 0, child.stderr);
      assert.equal(child.stdout.trim(), 'ok');
    });

    it('keeps nothing alive: a process that only loads it exits at once', () => {
      const child = runNode({ code: `${load()}; setTimeout(() => {}, 0);`, cwd: root });
      assert.equal(child.status, 0, child.stderr);
      assert.equal(child.signal, null);
    });

    it('xxhash-napi/extra\'s add-on beside it too', () => {
      const code = `${load()}; require(${JSON.stringify(addonFile(binary.kind, 'xxhash_extra'))}); setTimeout(() => {}, 0);`;
      const child = runNode({ code, cwd: root });
      assert.equal(child.status, 0, child.stderr);
      assert.equal(child.signal, null);
    });
  });
}

// What each prebuilt add-on the package ships asks of the machine it lands
// on. binutils read a binary of any CPU, so this machine checks them all; ldd,
// which runs the dynamic loader, only its own, whose loads are tested above.
const ELF_MACHINE = { 'linux-x64': 'Advanced Micro Devices X86-64', 'linux-arm64': 'AArch64' };
const RUNTIME_LIBRARY =
  /^(linux-vdso\.so\.1|(\/lib64\/)?ld-linux-x86-64\.so\.2|(\/lib\/)?ld-linux-aarch64\.so\.1|lib(c|m|stdc\+\+|gcc_s|pthread|dl)\.so\.\d+)$/;

function readelf(flag, file) {
  const r = spawnSync('readelf', [flag, file], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout;
}

for (const shipped of SHIPPED_PLATFORMS) for (const { name } of ADDONS) {
  const file = () => prebuiltAddon(name, shipped);
  const native = shipped === platform;

  describe(`prebuilt add-on ${name}.node (${shipped})`, () => {
    it('is built for that CPU', () => {
      assert.equal(/^\s*Machine:\s*(.*)$/m.exec(readelf('-h', file()))[1].trim(), ELF_MACHINE[shipped]);
    });

    if (!native) {
      it('exports only the module entry, and imports no allocator and nothing of mimalloc', () => {
        assert.deepEqual(dynamicSymbols(file(), '--defined-only'), ['napi_register_module_v1']);
        const undefinedSymbols = dynamicSymbols(file(), '--undefined-only').map((s) => s.replace(/@.*/, ''));
        assert.deepEqual(undefinedSymbols.filter((s) => processAllocator.test(s) || /^_?mi_/.test(s)), []);
      });
    }

    it('is self-contained: it needs only the C and C++ runtime', () => {
      let libraries;
      if (native) {
        // Without the sanitizer runtime that the sanitized run preloads.
        const env = Object.fromEntries(Object.entries(process.env).filter(([key]) => key !== 'LD_PRELOAD'));
        const ldd = spawnSync('ldd', [file()], { encoding: 'utf8', env });
        assert.equal(ldd.status, 0, ldd.stderr);
        libraries = ldd.stdout.split('\n').filter(Boolean).map((line) => line.trim().split(/\s+/)[0]);
      } else {
        libraries = [...readelf('-d', file()).matchAll(/\(NEEDED\)\s+Shared library: \[(.*)\]/g)].map((m) => m[1]);
        assert.ok(libraries.includes('libc.so.6'), 'needs the C library');
      }
      assert.deepEqual(libraries.filter((lib) => !RUNTIME_LIBRARY.test(lib)), []);
    });

    // The README's install section states, in its row of the platform table,
    // the newest symbol version of each kind that the binary needs; a change
    // that needs a newer one must say so.
    it('needs no newer glibc and libstdc++ symbol versions than the README states', () => {
      const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
      const install = readme.slice(readme.indexOf('\n## Install'), readme.indexOf('\n## ', readme.indexOf('\n## Install') + 1));
      const row = install.split('\n').find((line) => line.startsWith(`| \`${shipped}\``));
      assert.ok(row, `the README's install section has no row for ${shipped}`);
      const stated = new Map([...row.matchAll(/`(GLIBC|GLIBCXX|CXXABI)_(\d+(?:\.\d+)*)`/g)].map((m) => [m[1], m[2]]));
      const objdump = spawnSync('objdump', ['-T', file()], { encoding: 'utf8' });
      assert.equal(objdump.status, 0, objdump.stderr);
      const needed = new Map();
      for (const [, kind, version] of objdump.stdout.matchAll(/\((GLIBC|GLIBCXX|CXXABI)_(\d+(?:\.\d+)*)\)/g)) {
        if (!needed.has(kind) || compareVersions(version, needed.get(kind)) > 0) needed.set(kind, version);
      }
      assert.ok(needed.has('GLIBC'), 'objdump found its glibc symbol versions');
      for (const [kind, version] of needed) {
        assert.ok(stated.has(kind), `the README states no ${kind} version; the binary needs ${kind}_${version}`);
        assert.ok(compareVersions(version, stated.get(kind)) <= 0,
          `needs ${kind}_${version}, newer than the README's ${kind}_${stated.get(kind)}`);
      }
    });
  });
}

function compareVersions(a, b) {
  const x = a.split('.').map(Number);
  const y = b.split('.').map(Number);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    if ((x[i] || 0) !== (y[i] || 0)) return (x[i] || 0) - (y[i] || 0);
  }
  return 0;
}

describe('fault-injection twins', () => {
  const napiImports = (file) => [...new Set(dynamicSymbols(file, '--undefined-only').map((s) => s.replace(/@.*/, ''))
    .filter((s) => s.startsWith('napi_')))].sort();
  const wrapped = fs.readFileSync(path.join(__dirname, 'inject', 'wrapped.txt'), 'utf8')
    .split('\n').filter((line) => line.startsWith('napi_')).sort();

  // Every Node-API function either add-on calls must be routable through
  // the interposer, or its failures could never be tested; both twins are
  // linked with the same list.
  it('wraps exactly the Node-API functions the two add-ons import', () => {
    const both = new Set([...napiImports(sourceBuilt), ...napiImports(path.join(buildDir, 'xxhash_extra.node'))]);
    assert.deepEqual(wrapped, [...both].sort());
  });

  it('the list holds every Node-API function the extra add-on imports', () => {
    assert.deepEqual(napiImports(path.join(buildDir, 'xxhash_extra.node')).filter((fn) => !wrapped.includes(fn)), []);
  });
});
