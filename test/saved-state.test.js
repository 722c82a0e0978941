'use strict';

// Saved states: save() at every kind of position in every algorithm's stream,
// restore() continuing to libxxhash's hash of the whole input, in this
// process and in another; states truncated, extended, corrupt or crafted
// refused with a clear error; and the fuzz run (test/workloads/saved-state-fuzz.js)
// in a child process, which `npm run test:asan` runs under AddressSanitizer.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { createHash, restore, Xxh3Hash, Xxh64Hash } = require('../extra');
const { xxh64 } = require('..');
const { assertCleanExit, lastJson, runNode } = require('./helpers/child');
const vec = require('./helpers/vectors');
const { expectKind } = require('./helpers/rows');

const SECRET = vec.secretBytes(192);
const SECRET_INDEX = vec.secretSizes.indexOf(192);
const TOTAL = 65539; // a fixture length past every position below
const INPUT = vec.inputBytes(TOTAL);
const CASE = vec.lengthCase(TOTAL);
const POSITIONS = [0, 1, 4, 15, 16, 17, 31, 32, 33, 63, 64, 65, 128, 240, 241, 255, 256, 257, 319, 320, 321, 1023, 1024,
  1025, 1088, 1089, 2048, 4097, 65536, TOTAL];
const hexOf = (value, bits) => value.toString(16).padStart(bits / 4, '0');

// Every algorithm with each of its seeds, and XXH3 with the secret: the
// options and the fixture's hash of the whole input.
const STREAMS = [
  ...vec.seeds32.map((seed, i) => ['xxh32', { seed }, hexOf(CASE.xxh32[i], 32)]),
  ...vec.seeds64.flatMap((seed, i) => [
    ['xxh64', { seed }, hexOf(CASE.xxh64[i], 64)],
    ['xxh3', { seed }, hexOf(CASE.xxh3_64[i], 64)],
    ['xxh128', { seed }, hexOf(CASE.xxh3_128[i], 128)],
  ]),
  ['xxh3', { secret: SECRET }, hexOf(CASE.xxh3_64_secret[SECRET_INDEX], 64)],
  ['xxh128', { secret: SECRET }, hexOf(CASE.xxh3_128_secret[SECRET_INDEX], 128)],
];
const label = (name, options) => `${name} ${options.secret ? 'secret' : `seed ${options.seed}`}`;
const restoreOptions = (options) => (options.secret ? { secret: options.secret } : undefined);

describe('save and restore', () => {
  it('a state saved anywhere continues to the hash of the whole input, and saves again to the same bytes', () => {
    for (const [name, options, whole] of STREAMS) {
      for (const at of POSITIONS) {
        const h = createHash(name, options).update(INPUT.subarray(0, at));
        const saved = h.save();
        assert.ok(saved instanceof Uint8Array);
        const r = restore(saved, restoreOptions(options));
        assert.equal(r.algorithm, name);
        assert.deepEqual(r.save(), saved, `${label(name, options)} @${at}: saved again`);
        assert.equal(r.update(INPUT.subarray(at)).digest('hex'), whole, `${label(name, options)} @${at}`);
        // The original goes on too, unaffected.
        assert.equal(h.update(INPUT.subarray(at)).digest('hex'), whole);
      }
    }
  });

  it('a state saved in one process continues in another', () => {
    const states = STREAMS.filter(([, options]) => options.seed !== 0 && options.seed !== 0n).map(([name, options, whole]) => {
      const at = 1000 + name.length * 77;
      return { name, at, whole, secret: Boolean(options.secret),
        state: createHash(name, options).update(INPUT.subarray(0, at)).save().toString('base64') };
    });
    const code = `
const { restore } = require(${JSON.stringify(path.join(__dirname, '..', 'extra'))});
const vec = require(${JSON.stringify(path.join(__dirname, 'helpers', 'vectors'))});
const input = vec.inputBytes(${TOTAL});
const out = [];
for (const s of ${JSON.stringify(states)}) {
  const h = restore(Buffer.from(s.state, 'base64'), s.secret ? { secret: vec.secretBytes(192) } : undefined);
  out.push(h.update(input.subarray(s.at)).digest('hex') === s.whole);
}
process.stdout.write(JSON.stringify(out));`;
    const r = runNode({ code });
    assertCleanExit(r);
    assert.deepEqual(JSON.parse(r.stdout), states.map(() => true));
  });

  it('after digest there is nothing to save, as there is nothing to update', () => {
    const h = createHash('xxh64');
    h.digest();
    assert.throws(() => h.save(), { code: 'ERR_CRYPTO_HASH_FINALIZED' });
  });
});

// A state with its checksum made right again, so that the field checks are
// the ones that refuse it.
function withChecksum(bytes) {
  const out = Buffer.from(bytes);
  const sum = expectKind('xxh64 of a saved state, its checksum', xxh64(out.subarray(0, out.length - 8), 0x7878685361766564n), 'bigint');
  out.writeBigUInt64LE(sum, out.length - 8);
  return out;
}
const patched = (bytes, at, write) => {
  const out = Buffer.from(bytes);
  write(out, at);
  return withChecksum(out);
};

describe('refused states', () => {
  const x32 = createHash('xxh32').update(INPUT.subarray(0, 5)).save();
  const x64 = createHash('xxh64').update(INPUT.subarray(0, 40)).save();
  const x3short = createHash('xxh3', { seed: 3n }).update(INPUT.subarray(0, 100)).save();
  const x3long = createHash('xxh3', { seed: 3n }).update(INPUT.subarray(0, 1000)).save();
  const x3secret = createHash('xxh128', { secret: SECRET }).update(INPUT.subarray(0, 1000)).save();
  // Field offsets: after the 8-byte header. XXH3: key, total length,
  // buffered size, padding, accumulators, buffer.
  const cases = [
    ['empty', Buffer.alloc(0), /not a saved hasher state/],
    ['truncated by a byte', x64.subarray(0, x64.length - 1), /xxh64 state is 96 bytes, got 95/],
    ['extended by a byte', Buffer.concat([x32, Buffer.alloc(1)]), /xxh32 state is 60 bytes, got 61/],
    ['longer than any state', Buffer.alloc(4096), /longer than any state/],
    ['another mark', patched(x64, 0, (b) => b.write('XXHS', 0, 'latin1')), /no xxhS mark/],
    ['another version', patched(x64, 4, (b, at) => { b[at] = 2; }), /format is version 2; this version of xxhash-napi reads version 1/],
    ['an unknown algorithm', patched(x64, 5, (b, at) => { b[at] = 9; }), /unknown algorithm number 9/],
    ['another algorithm\'s length', patched(x64, 5, (b, at) => { b[at] = 1; }), /xxh32 state is 60 bytes, got 96/],
    ['a bit flipped', (() => { const b = Buffer.from(x3long); b[100] ^= 4; return b; })(), /checksum does not match/],
    ['a seed state claiming a secret', patched(x64, 6, (b, at) => { b[at] = 1; }), /only XXH3 states are made with a secret/],
    ['XXH32 buffered size out of range', patched(x32, 8 + 40, (b, at) => b.writeUInt32LE(200, at)), /buffered size does not follow/],
    ['XXH32 large flag of 2', patched(x32, 12, (b, at) => b.writeUInt32LE(2, at)), /neither 0 nor 1/],
    ['XXH32 lane changed before a stripe', patched(x32, 16, (b, at) => { b[at] ^= 1; }), /lanes are not a seed's/],
    ['XXH32 bytes past the buffered ones', patched(x32, 8 + 24 + 5, (b, at) => { b[at] = 1; }), /past its buffered size/],
    ['XXH64 buffered size not its length mod 32', patched(x64, 8 + 72, (b, at) => b.writeUInt32LE(9, at)), /does not follow/],
    ['XXH64 padding', patched(x64, 8 + 76, (b, at) => { b[at] = 1; }), /padding is not zero/],
    ['XXH3 buffered size past the buffer', patched(x3long, 24, (b, at) => b.writeUInt32LE(257, at)), /past its buffer/],
    ['XXH3 buffered size not its length below 256', patched(x3short, 24, (b, at) => b.writeUInt32LE(99, at)), /is not its length/],
    ['XXH3 length not whole stripes past the buffer', patched(x3long, 16, (b, at) => b.writeBigUInt64LE(1001n, at)), /not whole stripes/],
    ['XXH3 nothing buffered past 256 bytes', patched(x3long, 16, (b, at) => { b.writeBigUInt64LE(1024n, at); b.writeUInt32LE(0, at + 8); }),
      /at least a byte/],
    ['XXH3 accumulator changed before a stripe', patched(x3short, 32, (b, at) => { b[at] ^= 1; }), /not the initial ones/],
    ['XXH3 stale byte kept in the buffer', patched(x3short, 96 + 150, (b, at) => { b[at] = 1; }), /cannot read/],
    ['XXH3 padding', patched(x3long, 28, (b, at) => { b[at] = 1; }), /padding is not zero/],
  ];
  for (const [what, bytes, message] of cases) {
    it(`${what}: refused`, () => {
      assert.throws(() => restore(bytes), (error) => {
        assert.equal(error.constructor, Error);
        assert.equal(error.code, 'ERR_XXHASH_INVALID_STATE');
        assert.match(error.message, message);
        return true;
      });
    });
  }

  it('a secret state without its secret, with another, and a seed state with one', () => {
    const other = Buffer.from(SECRET);
    other[191] ^= 1;
    assert.throws(() => restore(x3secret), { code: 'ERR_XXHASH_INVALID_STATE', message: /made with a secret; pass that secret/ });
    assert.throws(() => restore(x3secret, { secret: other }), { code: 'ERR_XXHASH_INVALID_STATE', message: /not the one/ });
    assert.throws(() => restore(x3long, { secret: SECRET }), { code: 'ERR_XXHASH_INVALID_STATE', message: /takes no secret/ });
    assert.throws(() => restore(x3secret, { secret: SECRET.subarray(1) }), /192 bytes/);
    assert.equal(restore(x3secret, { secret: SECRET }).algorithm, 'xxh128');
  });

  it('the algorithm asked for, when asked', () => {
    assert.ok(restore(x64, { algorithm: 'xxh64' }) instanceof Xxh64Hash);
    assert.throws(() => restore(x3long, { algorithm: 'xxh128' }), { code: 'ERR_XXHASH_INVALID_STATE', message: /state of xxh3, not of xxh128/ });
    assert.throws(() => restore(x3long, { algorithm: 'md5' }), { code: 'ERR_INVALID_ARG_VALUE' });
    assert.ok(restore(x3long) instanceof Xxh3Hash);
  });

  it('what is not bytes is refused as crypto refuses data', () => {
    for (const value of ['state', 1, null, undefined, new ArrayBuffer(60), [1, 2]]) {
      assert.throws(() => restore(value), { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' });
    }
  });
});

describe('saved states fuzzed', () => {
  it('every truncated, extended, corrupt or crafted state is refused or restored exactly', (t) => {
    const cases = process.env.XXH_SANITIZED === '1' ? 60 : 400;
    const r = runNode({ args: [path.join(__dirname, 'workloads', 'saved-state-fuzz.js')],
      env: { XXH_STATE_FUZZ_CASES: String(cases) }, timeout: 600_000 });
    assertCleanExit(r);
    const figures = lastJson(r);
    t.diagnostic(`${figures.backend}: ${figures.states} states, ${figures.cases} cases: ${figures.refused} refused, ${figures.accepted} restored ` +
      `(${figures.acceptedChanged} of them changed yet consistent, each saving again to its own bytes)`);
    for (const [kind, tally] of Object.entries(figures.byKind)) {
      t.diagnostic(`${kind}: ${tally.cases} cases, ${tally.refused} refused, ${tally.accepted} restored`);
    }
    assert.deepEqual(figures.failures, []);
    // Every kind of change was tried, and those that cannot be right never pass.
    for (const kind of ['truncate', 'extend', 'flip']) assert.equal(figures.byKind[kind].accepted, 0, kind);
    assert.ok(figures.byKind.fieldFixed.refused > 0 && figures.byKind.same.accepted > 0);
  });
});
