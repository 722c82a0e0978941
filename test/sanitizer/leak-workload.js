'use strict';
// Exercises every allocation path of the add-on (string copies small and
// large, error texts, native states freed by the collector and at exit),
// for the leak check of the sanitized build.
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const m = require(path.join(process.argv[2] || path.join(__dirname, '..', '..'), 'index.js'));
const secret = new Uint8Array(192).map((_, i) => i);

function work() {
  const big = 'é'.repeat(100000);
  for (let i = 0; i < 2000; i++) {
    m.xxh32('short' + i, i);
    m.xxh64(big, BigInt(i) << 70n);
    m.xxh3.xxh64(Buffer.from('x'.repeat(i)), -BigInt(i));
    m.xxh3.xxh128WithSecret('a'.repeat(i * 3), secret);
    for (const bad of [() => m.xxh32({}), () => m.xxh64('a', 1), () => m.xxh3.xxh64WithSecret('a', new Uint8Array(3))]) {
      try { bad(); } catch {}
    }
    const hashers = [new m.Xxh32(i), new m.Xxh64(BigInt(i)), m.xxh3.Xxh3.withSeed(BigInt(i)), m.xxh3.Xxh3.withSecret(secret)];
    for (const h of hashers) h.update(big.slice(0, i)).update(Buffer.alloc(i)).digest();
  }
}

work();
globalThis.gc();
// Hashers still alive at exit are freed when the environment is torn down.
globalThis.kept = [new m.Xxh32(), m.xxh3.Xxh3.withSecret(secret)];
const w = new Worker(`require(${JSON.stringify(path.join(process.argv[2] || '.', 'index.js'))}).xxh32('in a worker')`, { eval: true });
w.on('exit', () => {});
