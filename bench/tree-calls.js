'use strict';
// Child of bench/tree.js: in one process, over the files listed on standard
// input (relative to the working directory), alternately: hashFiles with its
// default concurrency, hashFileSync one file after another, every hashFile
// call at once, and a plain loop of fs.readFileSync and the one-shot
// function. Prints each round's nanoseconds as JSON.
const fs = require('node:fs');
const { xxh32, xxh64, xxh3 } = require('..');
const { hashFile, hashFiles, hashFileSync } = require('../extra');

const ONE_SHOT = { xxh32, xxh64, xxh3: xxh3.xxh64, xxh128: xxh3.xxh128 };

const [algorithm, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText);
const paths = fs.readFileSync(0, 'latin1').split('\n').filter(Boolean);

async function main() {
  const times = { files: [], sync: [], allAtOnce: [], loop: [] };
  const oneShot = ONE_SHOT[algorithm];
  const expected = paths.map((p) => hashFileSync(p, algorithm));
  const now = () => process.hrtime.bigint();
  for (let round = 0; round < rounds; round++) {
    let start = now();
    let i = 0;
    for await (const r of hashFiles(paths, algorithm)) {
      if (r.error || r.hash !== expected[i++]) throw new Error(`hashFiles: wrong result for ${r.path}`);
    }
    times.files.push(Number(now() - start));
    start = now();
    for (let k = 0; k < paths.length; k++) {
      if (hashFileSync(paths[k], algorithm) !== expected[k]) throw new Error('hashFileSync: wrong result');
    }
    times.sync.push(Number(now() - start));
    start = now();
    const all = await Promise.all(paths.map((p) => hashFile(p, algorithm)));
    times.allAtOnce.push(Number(now() - start));
    if (all.some((h, k) => h !== expected[k])) throw new Error('hashFile: wrong result');
    start = now();
    for (let k = 0; k < paths.length; k++) {
      if (oneShot(fs.readFileSync(paths[k])) !== expected[k]) throw new Error('one-shot loop: wrong result');
    }
    times.loop.push(Number(now() - start));
  }
  process.stdout.write(JSON.stringify(times));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
