'use strict';

// Worker threads terminated in the middle of reading a file, started by
// test/descriptors.test.js in a child: `node terminate-hashing-workers.js
// FILE WORKERS`. One worker after another hashes FILE (large, so that it is
// read in JavaScript) with hashFile in a loop, says so once its first read
// is under way, and is terminated then; one that has not started reading
// within 2 s is terminated all the same, and counted. Whatever a worker
// held (its descriptors, the bytes it took from the read-buffer budget, which
// the native add-on keeps for the whole process) must not outlive it: the
// main thread then hashes FILE itself, which must finish within 10 s, and
// the process must exit by itself afterwards.
// Prints one JSON line { before, after (open descriptors around the workers),
// neverRead (workers that never started reading), hashed: 'right' | 'wrong' |
// 'timed out', ms }.

const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const { hashFile } = require(path.join(ROOT, 'extra.js'));

if (!isMainThread) {
  // This thread's own fs, as lib/reading.js uses it.
  const realRead = fs.read;
  fs.read = (...args) => {
    fs.read = realRead;
    parentPort.postMessage('reading');
    return realRead(...args);
  };
  (async () => {
    for (;;) await hashFile(workerData, 'xxh3');
  })();
} else {
  const [file, workersText] = process.argv.slice(2);
  const workers = Number.parseInt(workersText, 10);
  const openDescriptors = () => fs.readdirSync('/proc/self/fd').length;
  const m = require(ROOT);
  const want = m.xxh3.xxh64(fs.readFileSync(file));

  // Resolves once the worker reads, or after 2 s: with false then.
  const reading = (worker) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => resolve(false), 2000);
    worker.once('message', () => {
      clearTimeout(timer);
      resolve(true);
    });
    worker.once('error', reject);
  });

  (async () => {
    // What the process opens once (libuv's pool, a first worker's own) is
    // open before the count.
    await hashFile(file, 'xxh3');
    const first = new Worker(__filename, { workerData: file });
    await reading(first);
    await first.terminate();
    const before = openDescriptors();
    let neverRead = 0;
    for (let i = 0; i < workers; i++) {
      const worker = new Worker(__filename, { workerData: file });
      if (!(await reading(worker))) neverRead++;
      await worker.terminate();
    }
    const after = openDescriptors();
    const started = Date.now();
    let timer;
    const timedOut = new Promise((resolve) => {
      timer = setTimeout(() => resolve('timed out'), 10_000);
    });
    const hashed = await Promise.race([hashFile(file, 'xxh3').then((hash) => (hash === want ? 'right' : 'wrong')), timedOut]);
    clearTimeout(timer);
    console.log(JSON.stringify({ before, after, neverRead, hashed, ms: Date.now() - started }));
    // A hash that never came holds the process: end it, as the report is out.
    if (hashed === 'timed out') process.exit(0);
  })();
}
