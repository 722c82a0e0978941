'use strict';

// The reference xxhsum (Debian package xxhash), the one way the tests run
// it: the example is compared with its output, and the streaming tests take
// expected values from it.

const { runAsync } = require('./child');

// Runs xxhsum with `input` on its standard input, in `cwd`: resolves with
// { status, signal, stdout, stderr } as Buffers.
async function xxhsum(args, { input, cwd } = {}) {
  try {
    return await runAsync('xxhsum', args, { input, cwd });
  } catch (error) {
    throw new Error(`the reference xxhsum (Debian package xxhash) could not run: ${error.message}`);
  }
}

// Hex digits of each algorithm's hash: -H0 XXH32, -H1 XXH64, -H2 XXH128,
// -H3 XXH3-64.
const DIGITS = [8, 16, 32, 16];

// The hash xxhsum -H<algo> prints for `bytes`, as a BigInt.
async function xxhsumHash(algo, bytes) {
  const r = await xxhsum([`-H${algo}`, '-'], { input: bytes });
  const stdout = r.stdout.toString('latin1');
  if (r.status !== 0) throw new Error(`xxhsum -H${algo} exited ${r.status}: ${r.stderr.toString('latin1')}`);
  const found = new RegExp(`\\b[0-9a-f]{${DIGITS[algo]}}\\b`).exec(stdout);
  if (!found) throw new Error(`no ${DIGITS[algo]}-digit hash in xxhsum output: ${stdout}`);
  return BigInt(`0x${found[0]}`);
}

module.exports = { xxhsum, xxhsumHash };
