'use strict';
// Every xxhash-napi/extra entry point, called with options objects that have
// no keys of their own, before and after Object.prototype is given a value
// for every option the module reads (and for the fields of its algorithm
// table): prints both sets of results, and the errors the polluted
// prototype must not silence. Run in a child: the pollution is for good.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const x = require(path.join(__dirname, '..', '..', 'extra.js'));

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-polluted-'));
const file = path.join(dir, 'input.bin');
fs.writeFileSync(file, Buffer.alloc(5000, 7));
const ALGORITHMS = ['xxh32', 'xxh64', 'xxh3', 'xxh128'];
const show = (value) => (typeof value === 'bigint' ? `${value}n` : Buffer.isBuffer(value) ? value.toString('hex') : String(value));
const errorOf = (fn) => {
  try {
    fn();
    return 'no error';
  } catch (error) {
    return `${error.code}: ${error.message}`;
  }
};

// Not a Node.js stream: Node's own streams read options through the
// prototype, and a planted signal would end them before we are asked.
async function* chunks() {
  yield Buffer.from('ab');
  yield 'c';
}

async function results() {
  const out = {};
  for (const a of ALGORITHMS) {
    out[`hash ${a}`] = show(x.hash('abc', a, {}));
    out[`hash ${a} hex`] = show(x.hash('abc', a, { encoding: 'hex' }));
    out[`createHash ${a}`] = x.createHash(a, {}).update('abc').digest('hex');
    const saved = x.createHash(a).update('ab').save();
    out[`restore ${a}`] = x.restore(saved, {}).update('c').digest('hex');
    out[`hashFile ${a}`] = show(await x.hashFile(file, a, {}));
    out[`hashFileSync ${a}`] = show(x.hashFileSync(file, a, {}));
    for await (const r of x.hashFiles([file], a, {})) out[`hashFiles ${a}`] = r.error ? r.error.code : show(r.hash);
    out[`hashStream ${a}`] = show(await x.hashStream(chunks(), a, {}));
  }
  for (const Class of [x.Xxh32Hash, x.Xxh64Hash, x.Xxh3Hash, x.Xxh128Hash]) {
    out[`new ${Class.name}`] = new Class({}).update('abc').digest('hex');
  }
  // Mistakes that a field on the prototype must not make right.
  const secret = Buffer.alloc(192, 1);
  out['xxh32 with a secret'] = errorOf(() => x.createHash('xxh32', { secret }));
  out['xxh64 hash() with a secret'] = errorOf(() => x.hash('abc', 'xxh64', { secret }));
  out['hashFile xxh32 with a secret'] = errorOf(() => x.hashFileSync(file, 'xxh32', { secret }));
  out['an unknown algorithm'] = errorOf(() => x.createHash('toString'));
  out['hash() of an algorithm named for an Object method'] = errorOf(() => x.hash('abc', 'constructor'));
  out['restore as another algorithm'] = errorOf(() => x.restore(x.createHash('xxh64').save(), { algorithm: 'xxh32' }));
  return out;
}

(async () => {
  const before = await results();
  const planted = {
    seed: 5n, secret: Buffer.alloc(192, 9), encoding: 'base64', algorithm: 'xxh3', chunkSize: 1, concurrency: 0,
    signal: AbortSignal.abort(), outputLength: 3, number: 4, withSecret: () => 'planted', withSeed: () => 'planted',
    maxSeed: -1n, size: 1, name: 'xxh3',
  };
  for (const [key, value] of Object.entries(planted)) {
    Object.defineProperty(Object.prototype, key, { value, writable: true, configurable: true, enumerable: false });
  }
  let after;
  try {
    after = await results();
  } finally {
    for (const key of Object.keys(planted)) delete Object.prototype[key];
    fs.rmSync(dir, { recursive: true, force: true });
  }
  console.log(JSON.stringify({ before, after }));
})().catch((error) => {
  console.log(JSON.stringify({ failed: String(error && error.stack) }));
  process.exitCode = 1;
});
