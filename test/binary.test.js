'use strict';
// The shipped binary: what it exports, what it allocates with, and that it
// loads cleanly wherever Node runs JavaScript.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const buildDir = path.join(__dirname, '..', 'build');
const addon = path.join(buildDir, 'xxhash.node');

function dynamicSymbols(flag) {
  const nm = spawnSync('nm', ['-D', flag, addon], { encoding: 'utf8' });
  assert.equal(nm.status, 0, nm.stderr);
  return nm.stdout.split('\n').filter(Boolean).map((line) => line.trim().split(/\s+/).pop());
}

function runNode(code) {
  return spawnSync(process.execPath, ['-e', code], { encoding: 'utf8', cwd: path.join(__dirname, '..') });
}

describe('shared library', () => {
  it('exports only the module entry', () => {
    assert.deepEqual(dynamicSymbols('--defined-only'), ['napi_register_module_v1']);
  });

  // The sanitized build routes allocations to the C library on purpose, so
  // that AddressSanitizer can see them.
  it('allocates through mimalloc only, never through the process allocator', { skip: process.env.XXH_SANITIZED === '1' }, () => {
    const undefinedSymbols = dynamicSymbols('--undefined-only').map((s) => s.replace(/@.*/, ''));
    const processAllocator = /^(malloc|calloc|realloc|free|posix_memalign|aligned_alloc|memalign|valloc|_Znwm|_Znam|_ZdlPv|_ZdaPv|_ZnwmSt11align_val_t|_ZdlPvm)$/;
    assert.deepEqual(undefinedSymbols.filter((s) => processAllocator.test(s)), []);
    assert.ok(undefinedSymbols.includes('mi_malloc'));
  });

  // The test-only twins are steered by environment variables; the shipped
  // binary must not even hold their names. Each twin holds its own, which
  // shows that a name in the binary is found.
  it('holds none of the test-only twins\' environment switches', () => {
    const shipped = fs.readFileSync(addon);
    for (const [name, twin] of [['XXH_TEST_XXH3_PATH', 'xxhash_paths.node'], ['XXH_FAIL', 'xxhash_inject.node']]) {
      assert.ok(fs.readFileSync(path.join(buildDir, twin)).includes(name), `${twin} does not hold ${name}`);
      assert.equal(shipped.includes(name), false, `xxhash.node holds ${name}`);
    }
  });
});

describe('loading', () => {
  it('returns one exports object per environment, the same on every require', () => {
    const child = runNode(`
      const a = require('./'); const b = require('./');
      if (a !== b) throw new Error('second require gave another object');
      console.log(JSON.stringify(Object.keys(a)), JSON.stringify(Object.keys(a.xxh3)));
    `);
    assert.equal(child.status, 0, child.stderr);
    assert.equal(child.stdout.trim(),
      '["xxh32","xxh64","xxh3","Xxh32","Xxh64"] ["xxh64","xxh64WithSecret","xxh128","xxh128WithSecret","Xxh3"]');
  });

  it('builds full exports in worker threads loading it at the same time', () => {
    const child = runNode(`
      const { Worker } = require('node:worker_threads');
      const main = require('./');
      const expected = main.xxh3.xxh128('abc');
      const code = "const m = require(process.cwd()); const { parentPort } = require('node:worker_threads');" +
        "parentPort.postMessage({ keys: Object.keys(m).concat(Object.keys(m.xxh3)), h: m.xxh3.xxh128('abc') });";
      const results = [];
      for (let i = 0; i < 8; i++) {
        const w = new Worker(code, { eval: true });
        w.on('error', (e) => { console.error(e); process.exitCode = 3; });
        w.on('message', (msg) => results.push(msg));
      }
      process.on('exit', () => {
        const ok = results.length === 8 && results.every((r) => r.h === expected &&
          r.keys.join() === 'xxh32,xxh64,xxh3,Xxh32,Xxh64,xxh64,xxh64WithSecret,xxh128,xxh128WithSecret,Xxh3');
        console.log(ok ? 'ok' : JSON.stringify(results, (k, v) => typeof v === 'bigint' ? String(v) : v));
      });
    `);
    assert.equal(child.signal, null, 'crashed');
    assert.equal(child.status, 0, child.stderr);
    assert.equal(child.stdout.trim(), 'ok');
  });

  it('keeps nothing alive: a process that only loads it exits at once', () => {
    const child = runNode(`require('./'); setTimeout(() => {}, 0);`);
    assert.equal(child.status, 0, child.stderr);
    assert.equal(child.signal, null);
  });
});

describe('fault-injection twin', () => {
  // Every Node-API function the add-on calls must be routable through the
  // interposer, or its failures could never be tested.
  it('wraps exactly the Node-API functions the add-on imports', () => {
    const imported = [...new Set(dynamicSymbols('--undefined-only').map((s) => s.replace(/@.*/, ''))
      .filter((s) => s.startsWith('napi_')))].sort();
    const wrapped = require('node:fs').readFileSync(path.join(__dirname, 'inject', 'wrapped.txt'), 'utf8')
      .split('\n').filter((line) => line.startsWith('napi_')).sort();
    assert.deepEqual(wrapped, imported);
  });
});
