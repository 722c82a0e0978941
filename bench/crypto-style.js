'use strict';
// Rows of `npm run bench` for xxhash-napi/extra's crypto-style API, each
// against the module call it stands beside: hash(input, algorithm,
// { encoding: 'hex' }) against today's one-shot BigInt (or number) result,
// and createHash(algorithm).update() in 64 KiB chunks against the module's
// own streaming class on the same bytes. Ratios are time per op, ours over
// the baseline's, held to the targets below.

const { jsContender } = require('./method.js');
const { KiB, sizeName, randomBuffer, asciiString, streamInput, chunksOf } = require('./inputs.js');

const HEX_LIMIT = 1.1;
const STREAM_LIMIT = 1.05;

function styleCases({ M, extra }) {
  const cases = [];
  // XXH32's result today is a number, which costs no allocation at all: its
  // rows are shown, without the target, which is about BigInt results.
  const ONE_SHOTS = [
    ['xxh32', M.xxh32, 8],
    ['xxh64', M.xxh64, 16],
    ['xxh3', M.xxh3.xxh64, 16],
    ['xxh128', M.xxh3.xxh128, 32],
  ];
  const inputs = [
    ...[0, 16, 64, 256].map((n) => [`Buffer ${sizeName(n)}`, randomBuffer(n)]),
    ...[16, 256].map((n) => [`ASCII string ${n} B`, asciiString(n)]),
  ];
  for (const [algorithm, baseline, digits] of ONE_SHOTS) {
    for (const [what, x] of inputs) {
      const name = `hash(x, '${algorithm}', { encoding: 'hex' }) · ${what}`;
      const expected = baseline(x);
      const hex = expected.toString(16).padStart(digits, '0');
      cases.push({
        name,
        bytes: 0,
        gbps: false,
        limit: algorithm === 'xxh32' ? null : HEX_LIMIT,
        baselineName: algorithm === 'xxh32' ? 'the one-shot number' : 'the one-shot BigInt',
        verify() {
          if (extra.hash(x, algorithm, { encoding: 'hex' }) !== hex) throw new Error(`${name}: wrong hex`);
        },
        contenders: () => [
          jsContender('ours', name, `r = hash(x, '${algorithm}', { encoding: 'hex' })`, { hash: extra.hash, x }, hex, 'style'),
          jsContender('baseline', name, 'r = f(x)', { f: baseline, x }, expected, 'style'),
        ],
      });
    }
  }
  const CLASSES = [
    ['xxh32', 'new K()', M.Xxh32],
    ['xxh64', 'new K()', M.Xxh64],
    ['xxh3', 'K.withSeed()', M.xxh3.Xxh3],
    ['xxh128', 'K.withSeed()', extra.Xxh128],
  ];
  const chunks = () => chunksOf(64 * KiB);
  for (const [algorithm, make, K] of CLASSES) {
    const name = `createHash('${algorithm}').update · 16 MiB in 64 KiB chunks`;
    const hex = extra.hash(streamInput(), algorithm, { encoding: 'hex' });
    const expected = extra.hash(streamInput(), algorithm);
    cases.push({
      name,
      bytes: streamInput().length,
      gbps: true,
      limit: STREAM_LIMIT,
      baselineName: `${K.name}, ${make}`,
      verify() {
        const h = extra.createHash(algorithm);
        for (const c of chunks()) h.update(c);
        if (h.digest('hex') !== hex) throw new Error(`${name}: wrong digest`);
      },
      contenders: () => {
        const views = chunks();
        const loop = (start, end) => `const h = ${start}; for (let j = 0; j < chunks.length; j++) h.update(chunks[j]); r = h.${end}`;
        return [
          jsContender('ours', name, loop(`createHash('${algorithm}')`, "digest('hex')"), { createHash: extra.createHash, chunks: views },
            hex, 'style'),
          jsContender('baseline', name, loop(make, 'digest()'), { K, chunks: views }, expected, 'style'),
        ];
      },
    });
  }
  return cases;
}

module.exports = { styleCases };
