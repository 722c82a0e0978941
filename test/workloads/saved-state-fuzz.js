'use strict';

// The saved-state fuzz run that test/saved-state.test.js starts in a child
// process (so that a crash in the add-on ends this process, not the test
// runner; `npm run test:asan` runs it against the sanitized build). States
// of every algorithm and mode, saved at positions around every buffer edge,
// are truncated, extended and mutated (with the checksum left as it is, or
// made right again, so that the field checks are reached), then restored.
// Each must be refused with the saved-state error, or be restored exactly:
// saving it again gives the very same bytes, and a state left unchanged
// continues to the hash of the whole input.
//
// Environment: XXH_STATE_FUZZ_CASES (mutations per saved state), XXH_STATE_FUZZ_SEED.
// Output: one JSON line of figures, with the backend they are of (the one
// XXHASH_NAPI_BACKEND forces, as for any child).

const { makeRng } = require('./oracle');
const { xxh64 } = require('../..');
const { createHash, restore, backend } = require('../../extra');

const CASES = Number(process.env.XXH_STATE_FUZZ_CASES || 400);
const SEED = BigInt(process.env.XXH_STATE_FUZZ_SEED || 0x5a7ed);
const CHECKSUM_SEED = 0x7878685361766564n;
const INPUT = Buffer.alloc(70_000);
for (let i = 0; i < INPUT.length; i++) INPUT[i] = (Math.imul(i, 0x9e3779b1) + 7) >>> 24;
const SECRET = Buffer.alloc(192);
for (let i = 0; i < 192; i++) SECRET[i] = (i * 37 + 11) & 0xff;
const OTHER_SECRET = Buffer.from(SECRET).fill(1, 0, 1);

const MODES = [
  ['xxh32', 'seed 0', {}], ['xxh32', 'seed', { seed: 0x9e3779b1 }],
  ['xxh64', 'seed 0', {}], ['xxh64', 'seed', { seed: 0x9e3779b97f4a7c15n }],
  ['xxh3', 'seed 0', {}], ['xxh3', 'seed', { seed: 0x9e3779b97f4a7c15n }], ['xxh3', 'secret', { secret: SECRET }],
  ['xxh128', 'seed 0', {}], ['xxh128', 'seed', { seed: 1n }], ['xxh128', 'secret', { secret: SECRET }],
];
const POSITIONS = [0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 200, 240, 241, 255, 256, 257, 300, 1024, 1025, 1088, 2047,
  4100, 65_536 + 3];
const EDGES32 = [0, 1, 15, 16, 31, 32, 63, 64, 255, 256, 257, 0x7fffffff, 0xffffffff];

function withChecksum(bytes) {
  const out = Buffer.from(bytes);
  out.writeBigUInt64LE(xxh64(out.subarray(0, out.length - 8), CHECKSUM_SEED), out.length - 8);
  return out;
}

// One mutation of `state`: its bytes, and whether they may still carry the
// right checksum (only then can they be accepted).
function mutate(rng, state) {
  const kind = rng.weighted({ truncate: 2, extend: 2, flip: 3, flipFixed: 4, byteFixed: 4, fieldFixed: 5, header: 2, same: 1 });
  const out = Buffer.from(state);
  switch (kind) {
    case 'truncate':
      return { kind, bytes: out.subarray(0, rng.int(0, out.length - 1)) };
    case 'extend':
      return { kind, bytes: Buffer.concat([out, Buffer.from(rng.bytes(rng.int(1, 64)))]) };
    case 'flip':
      out[rng.int(0, out.length - 1)] ^= 1 << rng.int(0, 7);
      return { kind, bytes: out };
    case 'flipFixed':
      out[rng.int(0, out.length - 9)] ^= 1 << rng.int(0, 7);
      return { kind, bytes: withChecksum(out) };
    case 'byteFixed':
      out[rng.int(8, out.length - 9)] = rng.int(0, 255);
      return { kind, bytes: withChecksum(out) };
    case 'fieldFixed': {
      const at = 8 + 4 * rng.int(0, (out.length - 20) / 4);
      out.writeUInt32LE(rng.pick(EDGES32), at);
      if (rng.chance(0.3) && at + 8 <= out.length - 8) out.writeUInt32LE(rng.pick([0, 1, 0xffffffff]), at + 4);
      return { kind, bytes: withChecksum(out) };
    }
    case 'header':
      out[rng.int(4, 7)] = rng.pick([0, 1, 2, 3, 4, 5, 255]);
      return { kind, bytes: rng.chance(0.5) ? withChecksum(out) : out };
    default:
      return { kind, bytes: out };
  }
}

const figures = { backend, states: 0, cases: 0, refused: 0, accepted: 0, acceptedChanged: 0, failures: [], byKind: {}, reasons: {} };
const fail = (what) => figures.failures.length < 20 && figures.failures.push(what);

for (const [algorithm, mode, options] of MODES) {
  const whole = createHash(algorithm, options).update(INPUT).digest('hex');
  for (const position of POSITIONS) {
    const state = createHash(algorithm, options).update(INPUT.subarray(0, position)).save();
    figures.states++;
    const rng = makeRng(SEED, figures.states);
    const restoreOptions = mode === 'secret' ? { secret: SECRET } : undefined;
    for (let i = 0; i < CASES; i++) {
      const { kind, bytes } = mutate(rng, state);
      const changed = !bytes.equals(state);
      const tally = (figures.byKind[kind] ||= { cases: 0, refused: 0, accepted: 0 });
      figures.cases++;
      tally.cases++;
      let restored;
      try {
        restored = restore(bytes, restoreOptions);
      } catch (error) {
        if (error.code !== 'ERR_XXHASH_INVALID_STATE') fail(`${algorithm} ${mode} @${position} ${kind}: ${error.code} ${error.message}`);
        figures.refused++;
        tally.refused++;
        const reason = error.message.replace(/\d+/g, 'N');
        figures.reasons[reason] = (figures.reasons[reason] || 0) + 1;
        continue;
      }
      figures.accepted++;
      tally.accepted++;
      if (kind === 'truncate' || kind === 'extend' || kind === 'flip') fail(`${algorithm} ${mode} @${position} ${kind}: accepted`);
      if (!restored.save().equals(bytes)) fail(`${algorithm} ${mode} @${position} ${kind}: saved again differs`);
      const digest = restored.update(INPUT.subarray(position)).digest('hex');
      if (!changed && digest !== whole) fail(`${algorithm} ${mode} @${position}: unchanged state, wrong hash`);
      if (changed) {
        figures.acceptedChanged++;
        const again = restore(bytes, restoreOptions).update(INPUT.subarray(position)).digest('hex');
        if (again !== digest) fail(`${algorithm} ${mode} @${position} ${kind}: two restores differ`);
      }
    }
    // The secret itself: missing, another, or offered to a seeded state.
    const secretCases = mode === 'secret' ? [undefined, { secret: OTHER_SECRET }] : [{ secret: SECRET }];
    for (const opts of secretCases) {
      figures.cases++;
      try {
        restore(state, opts);
        fail(`${algorithm} ${mode} @${position}: secret ${opts ? 'mismatch' : 'missing'} accepted`);
      } catch (error) {
        if (error.code !== 'ERR_XXHASH_INVALID_STATE') fail(`${algorithm} ${mode}: secret case: ${error.code}`);
        figures.refused++;
      }
    }
  }
}

process.stdout.write(`${JSON.stringify(figures)}\n`);
