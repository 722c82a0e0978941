'use strict';

// Saved states across the two backends, each in a child process forced to
// it (XXHASH_NAPI_BACKEND): save() after the same updates gives the very same
// bytes on the native add-on and on the WebAssembly backend, at every kind of
// position and after inputs long enough that the WebAssembly one takes them
// in pieces; a state saved on either restores on the other and continues to
// libxxhash's hash (the fixture); a corrupt state is refused by both with
// the same message; and the Hasher class's factories and methods answer odd
// arguments alike.

const { describe, it, before } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { xxh64 } = require('..');
const { assertCleanExit, lastJson, runNode, ROOT } = require('./helpers/child');
const vec = require('./helpers/vectors');
const { expectKind } = require('./helpers/rows');

const BACKENDS = ['native', 'wasm'];
const TOTAL = 1048576; // a fixture length past every cut below
const SECRET_INDEX = vec.secretSizes.indexOf(192);
const hexOf = (value, bits) => value.toString(16).padStart(bits / 4, '0');

// Every algorithm with each of the fixture's seeds, and XXH3 with the
// 192-byte secret: a name for the stream, its createHash arguments (as text
// for the child), and where its fixture values are.
const STREAMS = [
  ...vec.seeds32.map((seed, i) => ({ name: `xxh32 seed ${seed}`, algorithm: 'xxh32', options: `{ seed: ${seed} }`, key: 'xxh32', i, bits: 32 })),
  ...vec.seeds64.flatMap((seed, i) => [['xxh64', 'xxh64', 64], ['xxh3', 'xxh3_64', 64], ['xxh128', 'xxh3_128', 128]]
    .map(([algorithm, key, bits]) => ({ name: `${algorithm} seed ${seed}`, algorithm, options: `{ seed: ${seed}n }`, key, i, bits }))),
  ...[['xxh3', 'xxh3_64_secret', 64], ['xxh128', 'xxh3_128_secret', 128]]
    .map(([algorithm, key, bits]) => ({ name: `${algorithm} secret`, algorithm, options: '{ secret: SECRET }', secret: true, key, i: SECRET_INDEX, bits })),
];

// The updates before a save: the input cut at these points (bytes of the
// fixture input, or UTF-16 units of a long fixture string), one update per
// piece. Block edges of each algorithm; XXH3's 256-byte buffer and 1024-byte
// block; and pieces longer than the WebAssembly backend's 64 KiB input
// region, after nothing and after a partly filled buffer, which XXH3 must
// leave as one call of the whole would.
const BYTE_CUTS = [
  ...[0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 240, 255, 256, 257, 1024, 1025, 65536, 65537, 65539, 65601, 131172, TOTAL].map((p) => [p]),
  [1, 65539], [63, 65536 + 63], [100, 65636], [200, 70000], [255, 131372], [300, 1048576 - 5], [1000, 1024, 2048 + 66000],
];
// 'long-2-byte' is 70000 units of two bytes each; 'long-astral' 30000 pairs.
const STRING_CUTS = {
  'long-2-byte': [[0], [1], [100], [32768], [40000], [69999], [10, 50000], [200, 70000]],
  'long-astral': [[2], [32768], [40000], [100, 59998]],
};
const PLANS = [
  ...BYTE_CUTS.map((cuts) => ({ input: 'bytes', cuts })),
  ...Object.entries(STRING_CUTS).flatMap(([input, list]) => list.map((cuts) => ({ input, cuts }))),
];
const planName = (s, p) => `${s.name} ${p.input} @${p.cuts.join(',')}`;

// The child: runs one job (JSON on standard input) on the backend it was
// forced to, and prints its results as one JSON line.
const CHILD = `
const fs = require('node:fs');
const x = require(${JSON.stringify(path.join(ROOT, 'extra.js'))});
const { Hasher } = require(${JSON.stringify(path.join(ROOT, 'lib', 'backend', 'extra.js'))}).addon;
const vec = require(${JSON.stringify(path.join(__dirname, 'helpers', 'vectors.js'))});
const { outcome } = require(${JSON.stringify(path.join(__dirname, 'helpers', 'outcome.js'))});
const SECRET = vec.secretBytes(192);
const job = JSON.parse(fs.readFileSync(0, 'utf8'));
const inputs = { bytes: vec.inputBytes(${TOTAL}) };
for (const name of ${JSON.stringify(Object.keys(STRING_CUTS))}) inputs[name] = Buffer.from(vec.stringCase(name).bytes).toString('utf8');
const options = (text) => new Function('SECRET', 'return ' + text)(SECRET);
const out = { backend: x.backend, results: [] };
for (const c of job.cases) {
  if (job.kind === 'save') {
    const h = x.createHash(c.algorithm, options(c.options));
    let at = 0;
    for (const cut of c.cuts) { h.update(inputs[c.input].slice(at, cut)); at = cut; }
    out.results.push(h.save().toString('base64'));
  } else if (job.kind === 'continue') {
    const state = Buffer.from(c.state, 'base64');
    const h = x.restore(state, c.secret ? { secret: SECRET } : undefined);
    const again = h.save().equals(state);
    out.results.push({ again, digest: h.update(inputs[c.input].slice(c.at)).digest('hex') });
  } else if (job.kind === 'refuse') {
    const bytes = Buffer.from(c.state, 'base64');
    const secret = c.secret === 'right' ? SECRET : c.secret === 'other' ? Buffer.alloc(192, 1) : c.secret === 'short' ? SECRET.subarray(1) : undefined;
    out.results.push({ raw: outcome(() => Hasher.restore(bytes, secret)), api: outcome(() => x.restore(bytes, secret && { secret })) });
  } else {
    out.results.push(outcome(() => new Function('H', 'SECRET', 'return (' + c.src + ');')(Hasher, SECRET)));
  }
}
process.stdout.write(JSON.stringify(out) + '\\n');
`;

function run(backend, kind, cases) {
  const r = runNode({ code: CHILD, input: JSON.stringify({ kind, cases }), env: { XXHASH_NAPI_BACKEND: backend } });
  assertCleanExit(r);
  const out = lastJson(r);
  assert.equal(out.backend, backend);
  assert.equal(out.results.length, cases.length);
  return out.results;
}

// The cases of every stream and plan, with the fixture's hash of the whole
// input each continues to.
const SAVES = STREAMS.flatMap((s) => PLANS.map((p) => {
  const fixture = p.input === 'bytes' ? vec.lengthCase(TOTAL) : vec.stringCase(p.input);
  return { name: planName(s, p), algorithm: s.algorithm, options: s.options, secret: Boolean(s.secret), input: p.input,
    cuts: p.cuts, whole: hexOf(fixture[s.key][s.i], s.bits) };
}));

describe('saved states on both backends', () => {
  const saved = {};
  before(() => {
    const cases = SAVES.map(({ algorithm, options, input, cuts }) => ({ algorithm, options, input, cuts }));
    for (const backend of BACKENDS) saved[backend] = run(backend, 'save', cases);
  });

  it('save() gives the same bytes on both, after the same updates', () => {
    const differ = SAVES.filter((c, i) => saved.native[i] !== saved.wasm[i]).map((c) => {
      const [a, b] = BACKENDS.map((backend) => Buffer.from(saved[backend][SAVES.indexOf(c)], 'base64'));
      const at = a.findIndex((byte, i) => byte !== b[i]);
      return `${c.name}: ${a.length} and ${b.length} bytes, first difference at byte ${at}`;
    });
    assert.deepEqual(differ, []);
  });

  for (const [from, to] of [['native', 'wasm'], ['wasm', 'native']]) {
    it(`a state saved on ${from} restores on ${to}, saves again to its bytes and continues to the hash of the whole`, () => {
      const cases = SAVES.map((c, i) => ({ state: saved[from][i], secret: c.secret, input: c.input, at: c.cuts[c.cuts.length - 1] }));
      const results = run(to, 'continue', cases);
      const wrong = SAVES.filter((c, i) => !results[i].again || results[i].digest !== c.whole)
        .map((c) => `${c.name}: ${JSON.stringify(results[SAVES.indexOf(c)])}, want ${c.whole}`);
      assert.deepEqual(wrong, []);
    });
  }
});

// A state with its checksum made right again, so that the field checks are
// the ones that refuse it.
function withChecksum(bytes) {
  const out = Buffer.from(bytes);
  const sum = expectKind('xxh64 of a saved state, its checksum', xxh64(out.subarray(0, out.length - 8), 0x7878685361766564n), 'bigint');
  out.writeBigUInt64LE(sum, out.length - 8);
  return out;
}
const patched = (bytes, write) => {
  const out = Buffer.from(bytes);
  write(out);
  return withChecksum(out);
};

describe('refused states on both backends', () => {
  // States to corrupt, saved on the native backend.
  const bases = [
    ['x32', 'xxh32', '{ seed: 7 }', [5]], ['x32long', 'xxh32', '{}', [40]],
    ['x64', 'xxh64', '{}', [40]], ['x64short', 'xxh64', '{ seed: 9n }', [20]],
    ['x3short', 'xxh3', '{ seed: 3n }', [100]], ['x3long', 'xxh3', '{ seed: 3n }', [1000]], ['x3tail', 'xxh3', '{}', [1025]],
    ['x3secret', 'xxh128', '{ secret: SECRET }', [1000]],
  ];
  const base = {};
  before(() => {
    const states = run('native', 'save', bases.map(([, algorithm, options, cuts]) => ({ algorithm, options, input: 'bytes', cuts })));
    bases.forEach(([name], i) => { base[name] = Buffer.from(states[i], 'base64'); });
  });

  // Each refusal there is, by the part of the message that tells it. Field
  // offsets: after the 8-byte header; XXH32: total, large flag, lanes,
  // buffer, buffered size; XXH64: total, lanes, buffer, buffered size,
  // padding; XXH3: key, total, buffered size, padding, accumulators, buffer.
  const CASES = [
    ['empty', () => Buffer.alloc(0), /^Saved state refused: not a saved hasher state \(too short, or no xxhS mark at its start\)$/],
    ['15 bytes', () => base.x64.subarray(0, 15), /not a saved hasher state/],
    ['another mark', () => patched(base.x64, (b) => b.write('XXHS', 0, 'latin1')), /no xxhS mark/],
    ['longer than any state', () => Buffer.alloc(361), /^Saved state refused: 361 bytes is longer than any state \(360\)$/],
    ['version 7', () => patched(base.x64, (b) => { b[4] = 7; }), /^Saved state refused: its format is version 7; this version of xxhash-napi reads version 1$/],
    ['algorithm 0', () => patched(base.x64, (b) => { b[5] = 0; }), /^Saved state refused: unknown algorithm number 0$/],
    ['algorithm 255', () => patched(base.x64, (b) => { b[5] = 255; }), /unknown algorithm number 255/],
    ['truncated', () => base.x3long.subarray(0, 359), /^Saved state refused: an xxh3 state is 360 bytes, got 359 \(truncated or extended\)$/],
    ['extended', () => Buffer.concat([base.x32, Buffer.alloc(3)]), /an xxh32 state is 60 bytes, got 63/],
    ['xxh128 at xxh64\'s length', () => patched(base.x64, (b) => { b[5] = 4; }), /an xxh128 state is 360 bytes, got 96/],
    ['a bit flipped', () => { const b = Buffer.from(base.x3long); b[200] ^= 0x10; return b; }, /^Saved state refused: its checksum does not match \(the bytes were changed\)$/],
    ['checksum flipped', () => { const b = Buffer.from(base.x32); b[b.length - 1] ^= 1; return b; }, /checksum does not match/],
    ['mode 2', () => patched(base.x3long, (b) => { b[6] = 2; }), /^Saved state refused: unknown mode$/],
    ['header zero byte set', () => patched(base.x3long, (b) => { b[7] = 1; }), /unknown mode/],
    ['an XXH64 state claiming a secret', () => patched(base.x64, (b) => { b[6] = 1; }), /only XXH3 states are made with a secret/],
    ['XXH32 large flag 2', () => patched(base.x32, (b) => b.writeUInt32LE(2, 12)), /XXH32's large-input flag is neither 0 nor 1/],
    ['XXH32 buffered size off', () => patched(base.x32, (b) => b.writeUInt32LE(4, 48)), /XXH32's buffered size does not follow from its length/],
    ['XXH32 large flag off past 16', () => patched(base.x32long, (b) => b.writeUInt32LE(0, 12)), /XXH32's large-input flag is off past 16 bytes/],
    ['XXH32 lane before a stripe', () => patched(base.x32, (b) => { b[16] ^= 1; }), /XXH32's lanes are not a seed's before the first stripe/],
    ['XXH32 stale byte', () => patched(base.x32, (b) => { b[8 + 24 + 15] = 1; }), /XXH32's buffer holds bytes past its buffered size/],
    ['XXH64 padding', () => patched(base.x64, (b) => { b[8 + 79] = 1; }), /XXH64's padding is not zero/],
    ['XXH64 buffered size off', () => patched(base.x64, (b) => b.writeUInt32LE(9, 80)), /XXH64's buffered size does not follow from its length/],
    ['XXH64 lane before a stripe', () => patched(base.x64short, (b) => { b[16] ^= 1; }), /XXH64's lanes are not a seed's before the first stripe/],
    ['XXH64 stale byte', () => patched(base.x64short, (b) => { b[8 + 40 + 20] = 1; }), /XXH64's buffer holds bytes past its buffered size/],
    ['XXH3 padding', () => patched(base.x3long, (b) => { b[31] = 1; }), /XXH3's padding is not zero/],
    ['XXH3 buffered size past the buffer', () => patched(base.x3long, (b) => b.writeUInt32LE(300, 24)), /XXH3's buffered size is past its buffer/],
    ['XXH3 buffered size not its length', () => patched(base.x3short, (b) => b.writeUInt32LE(98, 24)), /XXH3's buffered size is not its length, below 256 bytes/],
    ['XXH3 accumulator before a stripe', () => patched(base.x3short, (b) => { b[90] ^= 1; }), /XXH3's accumulators are not the initial ones before the first stripe/],
    ['XXH3 nothing buffered', () => patched(base.x3long, (b) => { b.writeBigUInt64LE(1024n, 16); b.writeUInt32LE(0, 24); }), /XXH3 buffers at least a byte past 256 bytes/],
    ['XXH3 not whole stripes', () => patched(base.x3long, (b) => b.writeBigUInt64LE(1001n, 16)), /XXH3's length less its buffered bytes is not whole stripes/],
    ['XXH3 stale byte short', () => patched(base.x3short, (b) => { b[96 + 100] = 1; }), /XXH3's buffer holds bytes that the stream cannot read/],
    // 1025 bytes: one buffered, the previous stripe's end kept in the tail,
    // and the bytes between stale.
    ['XXH3 stale byte before the tail', () => patched(base.x3tail, (b) => { b[96 + 100] = 1; }), /cannot read/],
    ['a secret state without its secret', () => base.x3secret, /^Saved state refused: it was made with a secret; pass that secret$/],
    ['a secret state with another', () => base.x3secret, /^Saved state refused: the secret given is not the one the state was made with$/, 'other'],
    ['a secret state with a short secret', () => base.x3secret, /^Secret must be exactly 192 bytes, got 191$/, 'short'],
    ['a seed state with a secret', () => base.x3long, /^Saved state refused: it was made with a seed, so it takes no secret$/, 'right'],
  ];

  it('each is refused by both with the same message, as InvalidArg from the add-on and ERR_XXHASH_INVALID_STATE from restore()', () => {
    const cases = CASES.map(([, make, , secret]) => ({ state: make().toString('base64'), secret }));
    const [native, wasm] = BACKENDS.map((backend) => run(backend, 'refuse', cases));
    CASES.forEach(([what, , message], i) => {
      assert.deepEqual(wasm[i], native[i], what);
      const { raw, api } = native[i];
      assert.ok(raw.threw, `${what}: restored`);
      assert.match(raw.threw.message, message, what);
      assert.equal(raw.threw.code, 'InvalidArg', what);
      assert.equal(api.threw.message, raw.threw.message, what);
      assert.equal(api.threw.code, 'ERR_XXHASH_INVALID_STATE', what);
    });
  });
});

// The Hasher class itself, called oddly: each call's outcome (what it
// returned, or the error's class, code and message) must be the same on
// both backends. `H` is the backend's Hasher.
const CALLS = [
  'H.withSeed()', 'H.withSeed("1")', 'H.withSeed(1n)', 'H.withSeed(0)', 'H.withSeed(5)', 'H.withSeed(-1)', 'H.withSeed(NaN)',
  'H.withSeed(2 ** 32 + 2, 1n).digest().toString("hex")', 'H.withSeed(1.9, 1).digest().toString("hex")',
  'H.withSeed(1, 1n)', 'H.withSeed(1, "1")', 'H.withSeed(1, undefined).digest().toString("hex")',
  'H.withSeed(1, null).digest().toString("hex")', 'H.withSeed(1, -1).digest().toString("hex")', 'H.withSeed(2, 5)',
  'H.withSeed(2, -5n).digest().toString("hex")', 'H.withSeed(3, (1n << 70n) | 3n).digest().toString("hex")', 'H.withSeed(4, {})',
  'H.withSeed.call(1, 1)', 'H.withSeed.call(function () {}, 1)',
  'H.withSecret(1, SECRET)', 'H.withSecret(2, SECRET)', 'H.withSecret(5, SECRET)', 'H.withSecret(3)', 'H.withSecret(3, [1, 2])',
  'H.withSecret(3, new Uint16Array(96))', 'H.withSecret(3, SECRET.subarray(1))', 'H.withSecret("3", SECRET.subarray(1))',
  'H.withSecret(4, Buffer.from(SECRET)).update("abc").digest().toString("hex")',
  'new H()', 'H()', 'H.copy()', 'H.copy({})', 'H.copy(1)', 'H.copy.call(1, H.withSeed(2))',
  'H.copy(H.withSeed(2, 3n).update("abc")).update("d").digest().toString("hex")',
  'H.restore()', 'H.restore("state")', 'H.restore(new Uint16Array(4))', 'H.restore(new Uint8Array(360))',
  'H.restore(H.withSeed(2).save(), null).digest().toString("hex")', 'H.restore(H.withSeed(2).save(), 0)',
  'H.restore(H.withSecret(3, SECRET).save(), 5)', 'H.restore(H.withSecret(3, SECRET).save(), new Uint16Array(96))',
  'H.restore.call(1, H.withSeed(2).save())',
  'H.prototype.digest.call({})', 'H.prototype.save.call(Object.create(H.prototype))', 'H.prototype.update.call(H.withSeed)',
  'H.withSeed(1).update(5)', 'H.withSeed(1).update()', '(() => { const h = H.withSeed(1); return h.update("a") === h; })()',
  '(() => { class S extends H {} return S.withSeed(3) instanceof S && S.copy(S.withSeed(4)) instanceof S; })()',
  '(() => { class S extends H { constructor() { super(); throw new RangeError("no"); } } return S.restore(H.withSeed(3).save()); })()',
  // The factories read and copy their arguments before the instance is
  // made: a constructor that hashes with another hasher of the same kind
  // in the meantime, or changes the caller's secret, changes nothing.
  `(() => { const state = H.withSecret(3, SECRET).update("a".repeat(1000)).save();
     const secret = Buffer.from(SECRET);
     class S extends H { constructor() { super(); H.withSeed(3, 9n).update("x".repeat(5000)); secret.fill(0); } }
     return [S.restore(state, secret).update("b").save().toString("hex"), S.withSecret(4, secret).update("c").digest().toString("hex")]; })()`,
  `(() => { const h = H.withSeed(3, 1n).update("a".repeat(300)); H.withSeed(3, 2n).update("b");
     class S extends H { constructor() { super(); h.update("c"); } }
     return S.copy(h).digest().toString("hex") + " " + h.digest().toString("hex"); })()`,
];

describe('the Hasher class on both backends', () => {
  it('every odd call has the same outcome on both', () => {
    const cases = CALLS.map((src) => ({ src }));
    const [native, wasm] = BACKENDS.map((backend) => run(backend, 'calls', cases));
    const differ = CALLS.filter((src, i) => JSON.stringify(native[i]) !== JSON.stringify(wasm[i]))
      .map((src) => `${src}\n  native ${JSON.stringify(native[CALLS.indexOf(src)])}\n  wasm   ${JSON.stringify(wasm[CALLS.indexOf(src)])}`);
    assert.deepEqual(differ, []);
  });
});
