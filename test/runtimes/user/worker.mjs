// A worker thread of the user's project: loads the package itself, hashes
// the lengths it is given one-shot and streamed, and posts the results.
import { createRequire } from 'node:module';
import { parentPort, workerData } from 'node:worker_threads';

const require = createRequire(import.meta.url);
const m = require('xxhash-napi');
const { Xxh128 } = require('xxhash-napi/extra');
const v = require(workerData.vectors);

const secrets = v.secretSizes.map((size) => v.secretBytes(size));
const feed = (h, bytes) => {
  for (let at = 0; at < bytes.length; at += 100) h.update(bytes.subarray(at, at + 100));
  return h.digest();
};
parentPort.postMessage(workerData.lengths.map((len) => {
  const bytes = v.inputBytes(len);
  return {
    oneShot: v.hashAll(m, bytes, secrets),
    xxh32: feed(new m.Xxh32(1), bytes),
    xxh3: feed(m.xxh3.Xxh3.withSeed(1n), bytes),
    xxh128: feed(Xxh128.withSeed(1n), bytes),
  };
}));
