'use strict';

// Files hashed in a worker thread, started by test/descriptors.test.js in a
// child whose standard error it reads: `node hash-files-in-worker.js
// FILE...`. The worker hashes each FILE with hashFile, then all of them with
// hashFiles; the main thread checks every hash against the one-shot
// function over the bytes read whole. A worker closes the descriptors it
// is given by the add-on: Node must never see one closed that it did not
// open (it warns of that on standard error).
// Prints one JSON line { checked, wrong: [file names] }.

const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const { hashFile, hashFiles } = require(path.join(ROOT, 'extra.js'));

if (!isMainThread) {
  (async () => {
    const hashes = [];
    for (const p of workerData) hashes.push(String(await hashFile(p, 'xxh3')));
    for await (const r of hashFiles(workerData, 'xxh3')) hashes.push(r.error ? r.error.code : String(r.hash));
    parentPort.postMessage(hashes);
  })();
} else {
  const files = process.argv.slice(2);
  const m = require(ROOT);
  const want = files.map((p) => String(m.xxh3.xxh64(fs.readFileSync(p))));
  const worker = new Worker(__filename, { workerData: files });
  worker.once('message', (hashes) => {
    const wrong = hashes.flatMap((hash, i) => (hash === want[i % files.length] ? [] : [path.basename(files[i % files.length])]));
    console.log(JSON.stringify({ checked: hashes.length, wrong }));
  });
}
