'use strict';

// hashFiles over the files of a directory, started by test/descriptors.test.js
// in a child under a low `ulimit -n`: `node hash-many-files.js OPTIONS`, where
// OPTIONS is JSON:
//   dir          the directory; its files are hashed in the order of their names
//   count        how many of them (default: all)
//   concurrency  hashFiles' option; absent: no options at all
//   fillFor      if given, the process first opens /dev/null until only two
//                descriptors are left under the limit, and closes those
//                fillers after this many milliseconds, while hashFiles runs:
//                pressure from outside, which hashFiles must outwait
// Before the count is taken, one file is hashed, so that what the process
// opens once (libuv's pool, the backend) is open. The open descriptors are
// counted every millisecond and at each result; prints one JSON line
// { start, max, fillers, results: { name: hash | error code } }.

const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const { hashFile, hashFiles } = require(path.join(ROOT, 'extra.js'));

const { dir, count, concurrency, fillFor } = JSON.parse(process.argv[2]);
const names = fs.readdirSync(dir).sort().slice(0, count);
const paths = names.map((name) => path.join(dir, name));

// Near the limit, listing /proc/self/fd needs a descriptor of its own and
// may find none: that sample is skipped.
const openDescriptors = () => {
  try {
    return fs.readdirSync('/proc/self/fd').length;
  } catch {
    return 0;
  }
};

(async () => {
  await hashFile(paths[0], 'xxh3');
  const start = openDescriptors();
  let max = start;
  const sample = () => {
    max = Math.max(max, openDescriptors());
  };
  const fillers = [];
  if (fillFor !== undefined) {
    for (;;) {
      try {
        fillers.push(fs.openSync('/dev/null', 'r'));
      } catch (error) {
        if (error.code !== 'EMFILE') throw error;
        break;
      }
    }
    for (const fd of fillers.splice(-2)) fs.closeSync(fd);
    setTimeout(() => {
      for (const fd of fillers) fs.closeSync(fd);
    }, fillFor);
  }
  const filled = fillers.length;
  const watch = fillFor === undefined ? setInterval(sample, 1) : null;
  const results = {};
  const options = concurrency === undefined ? undefined : { concurrency };
  for await (const r of hashFiles(paths, 'xxh3', options)) {
    if (watch) sample();
    results[path.basename(r.path)] = r.error ? r.error.code || r.error.message : String(r.hash);
  }
  clearInterval(watch);
  console.log(JSON.stringify({ start, max, fillers: filled, results }));
})();
