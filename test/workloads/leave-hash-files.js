'use strict';

// Loops over hashFiles left early, started by test/descriptors.test.js in a
// child: `node leave-hash-files.js OPTIONS`, where OPTIONS is JSON { dir, way,
// repeats }. The files of `dir` are hashed in the order of their names; each
// of `repeats` loops is left after a number of results that grows from one
// loop to the next, so that the exit lands in different batches:
//   break         a break in the loop body
//   return        the iterator's return(), called by hand between next()s
//   throw         an exception thrown in the loop body
//   source        a generator of paths that throws
//   async-source  an async generator of paths that throws
// Past about 120 results the batches still out are few: the exits land in
// the first ones. The open descriptors are counted right before each loop
// and as soon as it is left (the generator's return() has settled), without
// waiting. Prints one JSON line { left: [descriptors still open after each
// loop], errors: [what each loop ended with: null or a message] }.

const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const { hashFile, hashFiles } = require(path.join(ROOT, 'extra.js'));

const { dir, way, repeats } = JSON.parse(process.argv[2]);
const paths = fs.readdirSync(dir).sort().map((name) => path.join(dir, name));
const openDescriptors = () => fs.readdirSync('/proc/self/fd').length;

function* failingSource(at) {
  for (const [i, p] of paths.entries()) {
    if (i === at) throw new Error('the source failed');
    yield p;
  }
}

async function* failingAsyncSource(at) {
  for (const [i, p] of paths.entries()) {
    if (i === at) throw new Error('the source failed');
    yield p;
  }
}

// One loop, left after `at` results (or paths, for a source that fails):
// resolves with what it ended with.
async function leave(at) {
  let seen = 0;
  try {
    switch (way) {
      case 'break':
        for await (const r of hashFiles(paths, 'xxh3')) if (r.hash !== undefined && ++seen === at) break;
        return null;
      case 'return': {
        const it = hashFiles(paths, 'xxh3')[Symbol.asyncIterator]();
        while (seen < at) if ((await it.next()).value.hash !== undefined) seen++;
        await it.return();
        return null;
      }
      case 'throw':
        for await (const r of hashFiles(paths, 'xxh3')) if (r.hash !== undefined && ++seen === at) throw new Error('left the loop');
        return 'the loop ran to its end';
      case 'source':
      case 'async-source':
        for await (const r of hashFiles((way === 'source' ? failingSource : failingAsyncSource)(at), 'xxh3')) {
          if (r.hash === undefined) throw r.error;
        }
        return 'the loop ran to its end';
      default:
        throw new Error(`unknown way ${way}`);
    }
  } catch (error) {
    return error.message;
  }
}

(async () => {
  await hashFile(paths[0], 'xxh3');
  const left = [];
  const errors = [];
  for (let i = 0; i < repeats; i++) {
    const before = openDescriptors();
    errors.push(await leave(5 + i * 12));
    left.push(openDescriptors() - before);
  }
  console.log(JSON.stringify({ left, errors }));
})();
