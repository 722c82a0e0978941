'use strict';
// Exercises every allocation path of the add-on (string copies small and
// large, the kept string buffer freed with its environment, error texts,
// native states swept as they are collected, freed by their finalizers and
// at exit),
// for the leak check of the sanitized build.
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const { runNode } = require('../helpers/child');

const root = process.argv[2] || path.join(__dirname, '..', '..');
const m = require(path.join(root, 'index.js'));
const x = require(path.join(root, 'extra.js'));
const secret = new Uint8Array(192).map((_, i) => i);

// Past what an environment keeps: a copy of its own each time.
const huge = 'h'.repeat(65 * 2 ** 20);

function work() {
  const big = 'é'.repeat(100000);
  for (let i = 0; i < 2000; i++) {
    m.xxh32('short' + i, i);
    m.xxh64(big, BigInt(i) << 70n);
    m.xxh3.xxh64(Buffer.from('x'.repeat(i)), -BigInt(i));
    m.xxh3.xxh128WithSecret('a'.repeat(i * 3), secret);
    if (i % 500 === 0) m.xxh3.xxh64(huge);
    for (const bad of [() => m.xxh32({}), () => m.xxh64('a', 1), () => m.xxh3.xxh64WithSecret('a', new Uint8Array(3))]) {
      try { bad(); } catch {}
    }
    const hashers = [new m.Xxh32(i), new m.Xxh64(BigInt(i)), m.xxh3.Xxh3.withSeed(BigInt(i)), m.xxh3.Xxh3.withSecret(secret),
      x.Xxh128.withSeed(BigInt(i)), x.Xxh128.withSecret(secret)];
    for (const h of hashers) h.update(big.slice(0, i)).update(Buffer.alloc(i)).digest();
  }
}

work();
globalThis.gc();
// Hashers still alive at exit are freed when the environment is torn down.
globalThis.kept = [new m.Xxh32(), m.xxh3.Xxh3.withSecret(secret), x.Xxh128.withSecret(secret)];
// The worker's kept buffer goes with its environment, and so do its hashers:
// those swept as they were collected, those its finalizers free, and those
// still alive as it ends, with the record of the states it tracks.
const w = new Worker(`const m = require(${JSON.stringify(path.join(root, 'index.js'))});
  const x = require(${JSON.stringify(path.join(root, 'extra.js'))});
  m.xxh32('in a worker'); m.xxh32('a long one, in a worker'.repeat(1000));
  for (let i = 0; i < 30000; i++) { new m.Xxh64(BigInt(i)).update('w'); x.Xxh128.withSeed(BigInt(i)).update('w'); }
  globalThis.kept = [new m.Xxh32(), m.xxh3.Xxh3.withSeed(1n), x.Xxh128.withSeed(2n)];`, { eval: true });
w.on('exit', () => {});

// Failure paths that must free what they hold, each in a child whose
// Node-API calls fail on cue (the fault-injection twin); the children write
// their leak reports beside the parent's.
const inject = path.join(root, 'build', 'xxhash_inject.node');
const extraInject = path.join(root, 'build', 'xxhash_extra_inject.node');
const FAILING = [
  // The wrap of a new state fails: the state is freed at once.
  ['napi_wrap:1:9', 'try { new m.Xxh32(1) } catch {}'],
  ['napi_wrap:1:9', 'try { m.xxh3.Xxh3.withSecret(new Uint8Array(192)) } catch {}'],
  // A long string in the kept buffer: its encode fails, or a later step.
  ['napi_get_value_string_utf8:1:9', 'try { m.xxh32("x".repeat(100000)) } catch {}'],
  ['napi_get_value_bigint_words:1:9', 'try { m.xxh64("y".repeat(100000), 5n) } catch {}'],
  ['napi_create_bigint_words:1:9', 'try { m.xxh3.xxh128("z".repeat(100000)) } catch {}'],
  // The environment's record cannot be set: it is freed, the copy is the call's own.
  ['napi_set_instance_data:1:9', 'm.xxh32("v".repeat(100000))'],
  // A copy of its own past the kept buffer, then a failure after it.
  ['napi_get_value_bigint_words:1:9', 'try { m.xxh64("u".repeat(65 * 2 ** 20), 5n) } catch {}'],
  // Reporting the error fails: its text is still released.
  ['napi_create_error:1:9', 'try { m.xxh32({}) } catch {}'],
  ['napi_throw:1:9', 'm.xxh3.xxh64("w".repeat(100000), "seed")'],
  // A sweep that cannot delete a reference leaves that state to its
  // finalizer; without the runtime's version no state is tracked.
  ['napi_delete_reference:1:9', 'for (let i = 0; i < 10000; i++) new m.Xxh32(i); globalThis.gc(); for (let i = 0; i < 10000; i++) new m.Xxh32(i)', inject, ['--expose-gc']],
  ['napi_get_node_version:1:9', 'for (let i = 0; i < 10000; i++) m.xxh3.Xxh3.withSeed(1n)'],
  // The same in the extra add-on (`x`).
  ['napi_wrap:1:9', 'try { x.Xxh128.withSecret(new Uint8Array(192)) } catch {}', extraInject],
  ['napi_create_bigint_words:1:9', 'try { x.Xxh128.withSeed().update("v".repeat(100000)).digest() } catch {}', extraInject],
];
for (const [fail, act, addon = inject, args = []] of FAILING) {
  const load = `const ${addon === inject ? 'm' : 'x'} = require(${JSON.stringify(addon)});`;
  const child = runNode({ args, code: `${load} ${act}`, env: { XXH_FAIL: fail }, stdio: 'inherit' });
  if (child.status !== 0) {
    console.error(`leak workload: ${fail} child exited with ${child.status} (signal ${child.signal})`);
    process.exitCode = 1;
  }
}
