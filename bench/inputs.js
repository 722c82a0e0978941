'use strict';
// What the benchmark hashes: its sizes, random Buffers, the strings (the
// same makers as the tests' workloads), and the one 16 MiB input that the
// streaming rows feed in chunks.
const crypto = require('node:crypto');
const { asciiString, mixedString } = require('../tools/shared/strings');

const KiB = 1024;
const MiB = 1024 * KiB;
const SIZES = [0, 16, 64, 256, KiB, 4 * KiB, 64 * KiB, MiB, 16 * MiB];
const LARGE = 64 * KiB;  // from here on: GB/s, and the raw C target
const SMALL = 256;  // up to here, per-call cost is what a row measures

function sizeName(n) {
  if (n >= MiB) return `${n / MiB} MiB`;
  if (n >= KiB) return `${n / KiB} KiB`;
  return `${n} B`;
}

// Each in its own allocation, none a slice of Node's pool.
function randomBuffer(size) {
  const buffer = Buffer.alloc(size);
  crypto.randomFillSync(buffer);
  return buffer;
}

const STREAM_TOTAL = 16 * MiB;
let stream = null;
// The streaming rows' input, made when first asked for.
function streamInput() {
  if (!stream) stream = randomBuffer(STREAM_TOTAL);
  return stream;
}
// Views into the one input; only one chunk size's are kept, since 256 Ki
// small views weigh on every later garbage collection.
let chunkViews = { size: 0, views: [] };
function chunksOf(size) {
  if (chunkViews.size !== size) {
    const input = streamInput();
    const views = [];
    for (let offset = 0; offset < STREAM_TOTAL; offset += size) views.push(input.subarray(offset, offset + size));
    chunkViews = { size, views };
  }
  return chunkViews.views;
}

module.exports = { KiB, MiB, SIZES, LARGE, SMALL, STREAM_TOTAL, sizeName, randomBuffer, asciiString, mixedString,
  streamInput, chunksOf };
