// The worker of wasm-runtime.js: loads the module in its own thread and
// hashes. An ES module, since Deno starts every worker as one.
import { createRequire } from 'node:module';
import { parentPort } from 'node:worker_threads';

const require = createRequire(import.meta.url);
const m = require('../..');
parentPort.postMessage(String(m.xxh3.xxh128('from a worker', 7n)));
