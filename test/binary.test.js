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
const { MODULE_KEYS, XXH3_KEYS } = require('./helpers/exports');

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

// What each prebuilt add-on the package ships is, and asks of the machine it
// lands on, read from its headers (not its name): binutils read a binary of
// any CPU and of PE files too, so this machine checks them all; ldd, which
// runs the dynamic loader, only its own, whose loads are tested above.
// `machine` is readelf's name of the CPU, or objdump's of the PE format;
// `isa` says which XXH3 code paths the binary must hold.
const SHIPPED = {
  'linux-x64': { format: 'ELF', libc: 'glibc', machine: 'Advanced Micro Devices X86-64', isa: 'x86-64' },
  'linux-arm64': { format: 'ELF', libc: 'glibc', machine: 'AArch64', isa: 'aarch64' },
  'linux-x64-musl': { format: 'ELF', libc: 'musl', machine: 'Advanced Micro Devices X86-64', isa: 'x86-64' },
  'linux-arm64-musl': { format: 'ELF', libc: 'musl', machine: 'AArch64', isa: 'aarch64' },
  'win32-x64': { format: 'PE', machine: 'pei-x86-64', isa: 'x86-64' },
};
const RUNTIME_LIBRARY =
  /^(linux-vdso\.so\.1|(\/lib64\/)?ld-linux-x86-64\.so\.2|(\/lib\/)?ld-linux-aarch64\.so\.1|lib(c|m|stdc\+\+|gcc_s|pthread|dl)\.so\.\d+)$/;
// DLLs every Windows has; a DLL of the C++ runtime or of the threads library
// (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) is not one.
const WINDOWS_SYSTEM_DLL = /^(kernel32|advapi32|msvcrt|user32|shell32|bcrypt|psapi|ntdll)\.dll$/i;
// An instruction of each XXH3 code path's inner loop (the 32x32->64 multiply
// of the accumulators), by the registers it works on.
const XXH3_PATHS = {
  'x86-64': { avx512: /\bvpmuludq\s.*%zmm/, avx2: /\bvpmuludq\s.*%ymm/, sse2: /\spmuludq\s.*%xmm/ },
  aarch64: { neon: /\bumlal2?\s+v\d+\.2d/ },
};
const DISASSEMBLER = { 'x86-64': 'objdump', aarch64: 'aarch64-linux-gnu-objdump' };

function readelf(flag, file) {
  const r = spawnSync('readelf', [flag, file], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout;
}

function objdump(args, file, command = 'objdump') {
  const r = spawnSync(command, [...args, file], { encoding: 'utf8', maxBuffer: 256 * 1024 * 1024 });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout;
}

const neededLibraries = (file) => [...readelf('-d', file).matchAll(/\(NEEDED\)\s+Shared library: \[(.*)\]/g)].map((m) => m[1]);

// A PE file's export names, and its imports as { DLL name: [function names] },
// from objdump's dump of its tables.
function peTables(file) {
  const dump = objdump(['-p'], file);
  const exportsPart = dump.slice(dump.indexOf('[Ordinal/Name Pointer] Table'));
  const exported = [...exportsPart.slice(0, exportsPart.indexOf('\n\n')).matchAll(/^\s*\[\s*\d+\] (\S+)$/gm)].map((m) => m[1]);
  const imports = {};
  for (const block of dump.split(/^\s*DLL Name: /m).slice(1)) {
    const [dll, ...lines] = block.slice(0, block.indexOf('\n\n')).split('\n');
    imports[dll.trim()] = lines.map((line) => /^\s*[0-9a-f]+\s+\d+\s+(\S+)/.exec(line)).filter(Boolean).map((m) => m[1]);
  }
  return { dump, exported, imports };
}

it('every shipped platform is described here, and no other', () => {
  assert.deepEqual(Object.keys(SHIPPED).sort(), [...SHIPPED_PLATFORMS].sort());
});

// The README's platform section states, in its row of the platform table,
// the newest symbol version of each kind that the binary needs; a change
// that needs a newer one must say so.
function readmeRow(shipped) {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const start = readme.indexOf('\n## Platforms\n');
  assert.ok(start >= 0, 'the README has no Platforms section');
  const platforms = readme.slice(start, readme.indexOf('\n## ', start + 1));
  const row = platforms.split('\n').find((line) => line.startsWith(`| \`${shipped}\``));
  assert.ok(row, `the README's platform section has no row for ${shipped}`);
  return row;
}

for (const shipped of SHIPPED_PLATFORMS) for (const { name } of ADDONS) {
  const file = () => prebuiltAddon(name, shipped);
  const native = shipped === platform;
  const { format, libc, machine, isa } = SHIPPED[shipped] || {};

  describe(`prebuilt add-on ${name}.node (${shipped})`, () => {
    if (format === 'ELF') {
      it('is a 64-bit ELF shared object for that CPU', () => {
        const header = readelf('-h', file());
        assert.equal(/^\s*Class:\s*(.*)$/m.exec(header)[1].trim(), 'ELF64');
        assert.match(/^\s*Type:\s*(.*)$/m.exec(header)[1], /^DYN /);
        assert.equal(/^\s*Machine:\s*(.*)$/m.exec(header)[1].trim(), machine);
      });
    } else {
      it('is a 64-bit Windows DLL for x86-64', () => {
        const dump = objdump(['-p'], file());
        assert.match(dump, new RegExp(`file format ${machine}\\b`));
        const characteristics = Number.parseInt(/^Characteristics\s+0x([0-9a-f]+)/m.exec(dump)[1], 16);
        assert.ok(characteristics & 0x2000, `Characteristics 0x${characteristics.toString(16)} has no DLL flag`);
      });
    }

    it(`holds XXH3's code paths for ${isa}, one chosen at load (${Object.keys(XXH3_PATHS[isa]).join(', ')})`, () => {
      const code = objdump(['-d', '--no-show-raw-insn'], file(), DISASSEMBLER[isa]);
      for (const [pathName, instruction] of Object.entries(XXH3_PATHS[isa])) {
        assert.match(code, instruction, `no ${pathName} code`);
      }
    });

    if (format === 'PE') {
      it('exports only the module entry', () => {
        assert.deepEqual(peTables(file()).exported, ['napi_register_module_v1']);
      });

      it('imports only Node-API from node.exe, and the rest from DLLs of Windows itself', () => {
        const { imports } = peTables(file());
        assert.ok(imports['node.exe'], `no imports from node.exe: ${Object.keys(imports)}`);
        assert.deepEqual(imports['node.exe'].filter((fn) => !fn.startsWith('napi_')), []);
        assert.deepEqual(Object.keys(imports).filter((dll) => dll !== 'node.exe' && !WINDOWS_SYSTEM_DLL.test(dll)), []);
        const all = Object.values(imports).flat();
        assert.deepEqual(all.filter((fn) => /^_?mi_/.test(fn)), [], 'mimalloc is linked in');
      });

      it('has a row in the README', () => {
        readmeRow(shipped);
      });
      return;
    }

    if (!native) {
      it('exports only the module entry, and imports no allocator and nothing of mimalloc', () => {
        assert.deepEqual(dynamicSymbols(file(), '--defined-only'), ['napi_register_module_v1']);
        const undefinedSymbols = dynamicSymbols(file(), '--undefined-only').map((s) => s.replace(/@.*/, ''));
        assert.deepEqual(undefinedSymbols.filter((s) => processAllocator.test(s) || /^_?mi_/.test(s)), []);
      });
    }

    if (libc === 'musl') {
      // musl's loader is its C library: it answers for libc.so itself, with
      // no file of that name needed. Nothing of the C++ runtime is needed.
      it('needs musl\'s C library alone, with no glibc symbol versions and no search path of its own', () => {
        assert.deepEqual(neededLibraries(file()), ['libc.so']);
        assert.doesNotMatch(readelf('-d', file()), /\((RPATH|RUNPATH)\)/);
        assert.doesNotMatch(readelf('-V', file()), /Version needs section/);
        assert.doesNotMatch(objdump(['-T'], file()), /\(GLIBC/);
        assert.doesNotMatch(readmeRow(shipped), /`(GLIBC|GLIBCXX|CXXABI)_/);
      });
      return;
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
        libraries = neededLibraries(file());
        assert.ok(libraries.includes('libc.so.6'), 'needs the C library');
      }
      assert.deepEqual(libraries.filter((lib) => !RUNTIME_LIBRARY.test(lib)), []);
    });

    it('needs no newer glibc and libstdc++ symbol versions than the README states', () => {
      const row = readmeRow(shipped);
      const stated = new Map([...row.matchAll(/`(GLIBC|GLIBCXX|CXXABI)_(\d+(?:\.\d+)*)`/g)].map((m) => [m[1], m[2]]));
      const needed = new Map();
      for (const [, kind, version] of objdump(['-T'], file()).matchAll(/\((GLIBC|GLIBCXX|CXXABI)_(\d+(?:\.\d+)*)\)/g)) {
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
