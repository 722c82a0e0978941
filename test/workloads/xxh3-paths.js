'use strict';

// One XXH3 code path against libxxhash, run by test/xxh3-paths.test.js in a child
// whose XXH_TEST_XXH3_PATH names the path for the test-only twin
// build/xxhash_paths.node (so a fault in that path ends this child, not the
// test runner).
//
// Every length where XXH3 changes its code: 0 to 260 (the short, mid-size
// and first long inputs, the streaming buffer), 1024 ± 1, 64 KiB ± 1 and
// 1 MiB ± 1, each with every secret size below; and one block of each secret
// size ± 1 with that secret. Each input is hashed by the six one-shot
// functions at several byte offsets (all but the first unaligned), and fed to
// both Xxh3 factories' streams whole and, after a reset, in pieces of sizes
// that straddle the stripe, block and buffer edges.
//
// Environment: XXH_ORACLE (the compiled oracle), XXH_PATHS_ADDON (the twin).
// Output: one JSON line { runs, comparisons, failed, perFunction, mismatches
// (the first 20) }.

const { Oracle, fillGenerated, makeRng } = require('./oracle');

const KIB = 1024;
const MIB = 1024 * KIB;
// 136 is the smallest secret and 192 the default; 100 000 makes blocks of
// 12 492 stripes.
const SECRET_SIZES = [136, 137, 191, 192, 193, 100000];
// XXH3 consumes (secret size - 64) / 8 stripes of 64 bytes per block.
const blockLength = (secretSize) => Math.floor((secretSize - 64) / 8) * 64;
const around = (n) => [n - 1, n, n + 1];
const LENGTHS = [...Array.from({ length: 261 }, (_, i) => i), ...around(KIB), ...around(64 * KIB), ...around(MIB)];
const OFFSETS = [0, 1, 7, 13];
const PIECES = [1, 63, 64, 65, 255, 256, 257, 1023, 4096, 3];
// Seed 0 uses the default secret as it is; any other derives one from it.
const SEEDS64 = [0n, 0x9e3779b97f4a7c15n, 1n, 0xffffffffffffffffn, 0n, 0x0123456789abcdefn];
const DESCRIBED = 20;

const m = require(process.env.XXH_PATHS_ADDON);
const oracle = new Oracle(process.env.XXH_ORACLE);
const rng = makeRng(0x7a7e5);
const secretOf = new Map(SECRET_SIZES.map((size) => [size, rng.bytes(size)]));
const secret192 = rng.bytes(192);

const perFunction = {};
const mismatches = [];
let comparisons = 0;
let failed = 0;

function check(fn, got, want, where) {
  comparisons += 1;
  perFunction[fn] = (perFunction[fn] || 0) + 1;
  if (got === want) return;
  failed += 1;
  if (mismatches.length < DESCRIBED) {
    mismatches.push({ fn, ...where, got: `0x${got.toString(16)}`, want: `0x${want.toString(16)}` });
  }
}

// `bytes` placed at `offset` in a larger array whose other bytes are noise,
// so that a read outside the view changes the hash.
function placed(bytes, offset) {
  const backing = rng.bytes(offset + bytes.length + 16);
  backing.set(bytes, offset);
  return backing.subarray(offset, offset + bytes.length);
}

function feed(hasher, input, pieced) {
  if (!pieced) return hasher.update(input);
  for (let at = 0, i = 0; at < input.length; i++) {
    const end = Math.min(input.length, at + PIECES[i % PIECES.length]);
    hasher.update(input.subarray(at, end));
    at = end;
  }
  return hasher;
}

async function runOne(len, secretSize, k) {
  const genSeed = (len * 7919 + k) >>> 0 || 1;
  const seed32 = rng.u32();
  const seed64 = SEEDS64[k % SEEDS64.length];
  const secret = secretOf.get(secretSize);
  const want = await oracle.query({ generated: { seed: genSeed, len }, seed32, seed64, secret, secret192 });
  const content = fillGenerated(new Uint8Array(len), 0, len, genSeed);
  const secretArg = k % 2 ? placed(secret, 2 * k + 1) : secret;
  const where = { len, secretSize, seed64: `0x${seed64.toString(16)}` };
  for (const offset of OFFSETS) {
    const input = offset === 0 ? content : placed(content, offset);
    const at = { ...where, offset };
    check('xxh32', m.xxh32(input, seed32), want.xxh32, at);
    check('xxh64', m.xxh64(input, seed64), want.xxh64, at);
    check('xxh3.xxh64', m.xxh3.xxh64(input, seed64), want.xxh3_64, at);
    check('xxh3.xxh128', m.xxh3.xxh128(input, seed64), want.xxh3_128, at);
    check('xxh3.xxh64WithSecret', m.xxh3.xxh64WithSecret(input, secretArg), want.xxh3_64_secret, at);
    check('xxh3.xxh128WithSecret', m.xxh3.xxh128WithSecret(input, secretArg), want.xxh3_128_secret, at);
  }
  const input = placed(content, 3);
  const streams = [
    ['Xxh3.withSeed', m.xxh3.Xxh3.withSeed(seed64), want.stream3_seed],
    ['Xxh3.withSecret', m.xxh3.Xxh3.withSecret(placed(secret192, 5)), want.stream3_secret192],
  ];
  for (const [fn, hasher, expected] of streams) {
    check(fn, feed(hasher, input, false).digest(), expected, { ...where, fed: 'whole' });
    hasher.reset();
    check(fn, feed(hasher, input, true).digest(), expected, { ...where, fed: 'pieces, after reset' });
  }
}

async function main() {
  const runs = [];
  for (const len of LENGTHS) SECRET_SIZES.forEach((size, k) => runs.push([len, size, k]));
  SECRET_SIZES.forEach((size, k) => {
    for (const len of around(blockLength(size))) runs.push([len, size, k]);
  });
  for (const [len, size, k] of runs) await runOne(len, size, k);
  await oracle.close();
  process.stdout.write(`${JSON.stringify({ runs: runs.length, comparisons, failed, perFunction, mismatches })}\n`);
}

main().catch((e) => {
  process.stderr.write(`${e && e.stack}\n`);
  process.exit(1);
});
