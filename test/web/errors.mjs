// Calls the module must refuse, and what each gives, wherever it runs. The
// outcomes expected are those of Node's WebAssembly fallback on the same
// table (test/web.test.js computes them in a child): a web build, Deno or Bun
// must refuse each call with the same class, code and message.
//
//   ERROR_ROWS            [{ row, call: (main, extra) => ..., returns }]; a
//                         call may return a Promise, whose outcome is its
//                         settling; `returns`: the one kind of row that
//                         does not throw under Node either
//   runErrors(main, extra)  resolves with [{ row, outcome }], outcome
//                         { threw: { name, code, message } } or { returned }

import { show } from './show.mjs';

const bytes = (n) => new Uint8Array(n);
const SECRET192 = bytes(192).map((_, i) => i * 7);
const streamOf = (...chunks) => new ReadableStream({
  start(controller) {
    for (const chunk of chunks) controller.enqueue(chunk);
    controller.close();
  },
});
const digested = (extra) => {
  const h = extra.createHash('xxh64');
  h.digest();
  return h;
};

export const ERROR_ROWS = [
  // The main module: Node-API's codes and texts.
  { row: 'xxh32 of a number', call: (m) => m.xxh32(5) },
  { row: 'xxh64 of an ArrayBuffer', call: (m) => m.xxh64(new ArrayBuffer(4)) },
  { row: 'xxh3.xxh64 of a DataView', call: (m) => m.xxh3.xxh64(new DataView(new ArrayBuffer(4))) },
  { row: 'xxh3.xxh128 of a Uint16Array', call: (m) => m.xxh3.xxh128(new Uint16Array(2)) },
  { row: 'xxh32 of undefined', call: (m) => m.xxh32() },
  { row: 'xxh32 with a BigInt seed', call: (m) => m.xxh32('a', 5n) },
  { row: 'xxh32 with a string seed', call: (m) => m.xxh32('a', '5') },
  { row: 'xxh64 with a number seed', call: (m) => m.xxh64('a', 5) },
  { row: 'xxh3.xxh128 with a number seed', call: (m) => m.xxh3.xxh128('a', 5) },
  { row: 'xxh3.xxh64WithSecret with a 135-byte secret', call: (m) => m.xxh3.xxh64WithSecret('a', bytes(135)) },
  { row: 'xxh3.xxh128WithSecret with a string secret', call: (m) => m.xxh3.xxh128WithSecret('a', 'x'.repeat(200)) },
  { row: 'xxh3.xxh64WithSecret without a secret', call: (m) => m.xxh3.xxh64WithSecret('a') },
  { row: 'Xxh3.withSecret of 191 bytes', call: (m) => m.xxh3.Xxh3.withSecret(bytes(191)) },
  { row: 'Xxh3.withSecret of 193 bytes', call: (m) => m.xxh3.Xxh3.withSecret(bytes(193)) },
  { row: 'Xxh3.withSeed of a number', call: (m) => m.xxh3.Xxh3.withSeed(1) },
  { row: 'new xxh3.Xxh3()', call: (m) => new m.xxh3.Xxh3() },
  { row: 'Xxh32 without new', call: (m) => m.Xxh32.call(undefined, 1) },
  { row: 'new Xxh32 with a BigInt seed', call: (m) => new m.Xxh32(1n) },
  { row: 'new Xxh64 with a number seed', call: (m) => new m.Xxh64(1) },
  { row: 'Xxh64 update of a number', call: (m) => new m.Xxh64().update(5) },
  { row: 'Xxh3 update of an ArrayBuffer', call: (m) => m.xxh3.Xxh3.withSeed().update(new ArrayBuffer(1)) },
  { row: 'Xxh128.withSecret of 100 bytes', call: (m, x) => x.Xxh128.withSecret(bytes(100)) },
  { row: 'Xxh128.withSeed of a number', call: (m, x) => x.Xxh128.withSeed(3) },
  { row: 'new Xxh128()', call: (m, x) => new x.Xxh128() },
  // extra's hash(): Node's codes and texts.
  { row: 'hash with an unknown algorithm', call: (m, x) => x.hash('a', 'md5') },
  { row: 'hash without an algorithm', call: (m, x) => x.hash('a') },
  { row: 'hash of a number', call: (m, x) => x.hash(5, 'xxh64') },
  { row: 'hash of an ArrayBuffer', call: (m, x) => x.hash(new ArrayBuffer(2), 'xxh3', { encoding: 'hex' }) },
  { row: 'hash xxh64 with a number seed', call: (m, x) => x.hash('a', 'xxh64', { seed: 5 }) },
  { row: 'hash xxh32 with a BigInt seed', call: (m, x) => x.hash('a', 'xxh32', { seed: 5n, encoding: 'hex' }) },
  { row: 'hash xxh32 with seed 2^32', call: (m, x) => x.hash('a', 'xxh32', { seed: 2 ** 32 }) },
  { row: 'hash xxh32 with seed -1', call: (m, x) => x.hash('a', 'xxh32', { seed: -1 }) },
  { row: 'hash xxh32 with seed 1.5', call: (m, x) => x.hash('a', 'xxh32', { seed: 1.5 }) },
  { row: 'hash xxh32 with seed NaN', call: (m, x) => x.hash('a', 'xxh32', { seed: NaN }) },
  { row: 'hash xxh64 with seed 2^64', call: (m, x) => x.hash('a', 'xxh64', { seed: 2n ** 64n, encoding: 'hex' }) },
  { row: 'hash xxh3 with seed -1n', call: (m, x) => x.hash('a', 'xxh3', { seed: -1n }) },
  { row: 'hash xxh3 with a 100-byte secret', call: (m, x) => x.hash('a', 'xxh3', { secret: bytes(100) }) },
  { row: 'hash xxh128 with a string secret', call: (m, x) => x.hash('a', 'xxh128', { secret: 'x'.repeat(192) }) },
  { row: 'hash xxh32 with a secret', call: (m, x) => x.hash('a', 'xxh32', { secret: SECRET192 }) },
  { row: 'hash xxh3 with a seed and a secret', call: (m, x) => x.hash('a', 'xxh3', { seed: 1n, secret: SECRET192 }) },
  { row: 'hash with encoding latin1', call: (m, x) => x.hash('a', 'xxh64', { encoding: 'latin1' }) },
  { row: 'hash with encoding 5', call: (m, x) => x.hash('a', 'xxh64', { encoding: 5 }) },
  { row: 'hash with an unknown option', call: (m, x) => x.hash('a', 'xxh64', { sead: 1n }) },
  { row: 'hash with a string for options', call: (m, x) => x.hash('a', 'xxh64', 'hex') },
  // The canonical forms.
  { row: 'toHex of a string', call: (m, x) => x.toHex('abc', 64) },
  { row: 'toHex of a BigInt without bits', call: (m, x) => x.toHex(1n) },
  { row: 'toHex of -1', call: (m, x) => x.toHex(-1, 32) },
  { row: 'toHex of 1.5', call: (m, x) => x.toHex(1.5, 32) },
  { row: 'toHex of a number past 2^53', call: (m, x) => x.toHex(2 ** 53 + 2, 64) },
  { row: 'toHex of 2^64 in 64 bits', call: (m, x) => x.toHex(2n ** 64n, 64) },
  { row: 'toHex in 48 bits', call: (m, x) => x.toHex(1, 48) },
  { row: "toHex in '32' bits", call: (m, x) => x.toHex(1, '32') },
  { row: 'toBuffer of null', call: (m, x) => x.toBuffer(null, 32) },
  { row: 'toBuffer of 2^32 in 32 bits', call: (m, x) => x.toBuffer(2 ** 32, 32) },
  // Crypto-style hashers: crypto's codes and texts.
  { row: 'createHash md5', call: (m, x) => x.createHash('md5') },
  { row: 'createHash xxh64 with a number seed', call: (m, x) => x.createHash('xxh64', { seed: 1 }) },
  { row: 'createHash xxh3 with a 191-byte secret', call: (m, x) => x.createHash('xxh3', { secret: bytes(191) }) },
  { row: 'createHash xxh64 with outputLength 4', call: (m, x) => x.createHash('xxh64', { outputLength: 4 }) },
  { row: 'update after digest', call: (m, x) => digested(x).update('a') },
  { row: 'digest after digest', call: (m, x) => digested(x).digest() },
  { row: 'copy after digest', call: (m, x) => digested(x).copy() },
  { row: 'save after digest', call: (m, x) => digested(x).save() },
  { row: 'update of a number', call: (m, x) => x.createHash('xxh32').update(5) },
  { row: 'update of null', call: (m, x) => x.createHash('xxh32').update(null) },
  // crypto's own: an unknown input encoding reads as UTF-8.
  { row: 'update with an unknown encoding', returns: true, call: (m, x) => x.createHash('xxh128').update('a', 'utf-9').digest('hex') },
  { row: 'update of odd-length hex', call: (m, x) => x.createHash('xxh128').update('abc', 'hex').digest('hex') },
  { row: 'new XxHash of an unknown algorithm', call: (m, x) => new x.XxHash('sha1') },
  { row: 'Xxh64Hash with a seed of 2^64', call: (m, x) => new x.Xxh64Hash({ seed: 2n ** 64n }) },
  // Saved states.
  { row: 'restore of 10 zero bytes', call: (m, x) => x.restore(bytes(10)) },
  { row: 'restore of a string', call: (m, x) => x.restore('abc') },
  { row: 'restore of a state with a flipped byte', call: (m, x) => {
    const saved = x.createHash('xxh64').update('abc').save();
    saved[saved.length - 1] ^= 1;
    return x.restore(saved);
  } },
  { row: 'restore of a secret state without its secret', call: (m, x) => x.restore(x.createHash('xxh3', { secret: SECRET192 }).save()) },
  { row: 'restore of a secret state with another secret', call: (m, x) => x.restore(x.createHash('xxh128', { secret: SECRET192 }).save(), { secret: bytes(192) }) },
  { row: 'restore as another algorithm', call: (m, x) => x.restore(x.createHash('xxh32').save(), { algorithm: 'xxh64' }) },
  // Streams and Blobs, refused before or while reading.
  { row: 'hashStream of a number', call: (m, x) => x.hashStream(5, 'xxh64') },
  { row: 'hashStream with an unknown algorithm', call: (m, x) => x.hashStream(streamOf('a'), 'md5') },
  { row: 'hashStream with a number seed for xxh64', call: (m, x) => x.hashStream(streamOf('a'), 'xxh64', { seed: 1 }) },
  { row: 'hashStream with a chunkSize', call: (m, x) => x.hashStream(streamOf('a'), 'xxh64', { chunkSize: 10 }) },
  { row: 'hashStream giving a number', call: (m, x) => x.hashStream(streamOf(bytes(3), 7), 'xxh3') },
  { row: 'hashStream giving an ArrayBuffer', call: (m, x) => x.hashStream(streamOf(new ArrayBuffer(3)), 'xxh128') },
  { row: 'hashStream with an aborted signal', call: (m, x) => x.hashStream(streamOf('a'), 'xxh64', { signal: AbortSignal.abort() }) },
  { row: 'hashStream with a signal that is not one', call: (m, x) => x.hashStream(streamOf('a'), 'xxh64', { signal: {} }) },
  { row: 'hashBlob of a string', call: (m, x) => x.hashBlob('abc', 'xxh64') },
  { row: 'hashBlob xxh32 with a BigInt seed', call: (m, x) => x.hashBlob(new Blob(['a']), 'xxh32', { seed: 1n }) },
  { row: 'hashBlob with an aborted signal', call: (m, x) => x.hashBlob(new Blob(['a']), 'xxh128', { signal: AbortSignal.abort() }) },
];

// A returned value as text, the same in every runtime (bytes by contents,
// not by class).
const describeReturned = (v) => (v !== null && typeof v === 'object' && !(v instanceof Uint8Array) ? `an object (${v.constructor ? v.constructor.name : 'no prototype'})` : show(v));

const describeThrown = (e) => (e instanceof Error
  ? { name: e.name, code: typeof e.code === 'string' ? e.code : null, message: e.message }
  : { name: typeof e, code: null, message: String(e) });

export async function runErrors(main, extra) {
  const out = [];
  for (const { row, call } of ERROR_ROWS) {
    let outcome;
    try {
      outcome = { returned: describeReturned(await call(main, extra)) };
    } catch (error) {
      outcome = { threw: describeThrown(error) };
    }
    out.push({ row, outcome });
  }
  return out;
}

// The rows whose outcome is not the one expected: [{ row, got, want }].
export function compareErrors(got, want) {
  const byRow = new Map(got.map((r) => [r.row, r.outcome]));
  const text = (o) => (o === undefined ? 'no outcome' : JSON.stringify(o));
  return want.filter((w) => text(byRow.get(w.row)) !== text(w.outcome))
    .map((w) => ({ row: w.row, got: text(byRow.get(w.row)), want: text(w.outcome) }));
}
