// XXH32 and XXH64 of the web build on their small module, then the whole
// module once a later import needs it: what a bundle does when a module that
// uses only those two runs first. Run with no global Buffer; prints one JSON
// line: the kind of module each phase ran on, and the mismatches of each.
//
//   node test/web/small-then-whole.mjs

import fs from 'node:fs';

delete globalThis.Buffer;
const fixture = JSON.parse(fs.readFileSync(new URL('../fixtures/vectors.json', import.meta.url), 'utf8'));
const web = new URL('../../web/', import.meta.url);
const instance = await import(new URL('gen/wasm/instance.mjs', web));
const moduleKind = () => (instance.current.w === null ? 'none' : instance.current.w.s3_update === undefined ? 'small' : 'whole');

const inputByte = (i) => (Math.imul(i, 0x9e3779b1) + 7) >>> 24;
const longest = Uint8Array.from({ length: Math.max(...fixture.lengths.map((e) => e.len)) }, (_, i) => inputByte(i));

// Every length's XXH32 and XXH64 under every seed, against the fixture.
function check({ xxh32, xxh64 }, phase, mismatches) {
  for (const entry of fixture.lengths) {
    const bytes = longest.subarray(0, entry.len);
    fixture.seeds.xxh32.forEach((seed, i) => {
      const got = xxh32(bytes, Number(seed));
      if (got !== Number(entry.xxh32[i])) mismatches.push(`${phase}: length ${entry.len} xxh32[${i}]: got ${got}, want ${Number(entry.xxh32[i])}`);
    });
    fixture.seeds.xxh64.forEach((seed, i) => {
      const got = xxh64(bytes, BigInt(seed));
      if (got !== BigInt(entry.xxh64[i])) mismatches.push(`${phase}: length ${entry.len} xxh64[${i}]: got ${got}, want ${BigInt(entry.xxh64[i])}`);
    });
  }
}

const mismatches = [];
const small = await import(new URL('backend/oneshot.mjs', web));
const before = moduleKind();
check(small, 'small module', mismatches);
const during = moduleKind();
const main = await import(new URL('index.mjs', web));
const extra = await import(new URL('extra.mjs', web));
const after = moduleKind();
check(small, 'the same functions after', mismatches);
check(main, 'the main entry', mismatches);
const { run } = await import('./conformance.mjs');
const whole = await run({ main, extra, fixture });
process.stdout.write(`${JSON.stringify({ before, during, after, mismatches, whole: { checked: whole.checked, mismatches: whole.mismatches.slice(0, 10) } })}\n`);
