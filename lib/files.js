'use strict';
// Hashing files: hashFile (reads overlapped with hashing) and hashFileSync.
const fs = require('node:fs');
const { hasherFor } = require('./algorithms.js');
const { RING_BUFFERS, RING_BYTES } = require('./chunks.js');

// Reads the open file `fd` chunk by chunk into a ring of reused buffers,
// handing each chunk, in order, to `consume` on this thread while the reads
// of the next ones run on libuv's thread pool. A regular file is read at
// explicit positions, several chunks at once; anything else (a pipe, a
// device) one read after another. A chunk is full or the file's last: a
// short read is followed by another until the chunk is full or a read gives
// nothing. `done(error)` comes once, after every read has returned, so the
// caller may close the file then.
function readChunks(fd, positioned, chunkSize, consume, done) {
  const depth = positioned ? Math.max(2, Math.min(RING_BUFFERS, Math.floor(RING_BYTES / chunkSize))) : 2;
  const slots = [];
  for (let i = 0; i < depth; i++) slots.push({ buffer: Buffer.allocUnsafeSlow(chunkSize), chunk: -1, filled: 0, ready: false });
  let nextChunk = 0; // the next chunk to start reading
  let nextConsumed = 0; // the next chunk to hand over
  let lastChunk = Infinity; // once known: the chunk at which the file ends
  let reading = 0; // reads in flight
  let failure = null;
  let finished = false;

  const readInto = (slot) => {
    reading++;
    const position = positioned ? slot.chunk * chunkSize + slot.filled : -1;
    fs.read(fd, slot.buffer, slot.filled, chunkSize - slot.filled, position, (error, bytes) => {
      reading--;
      if (error) {
        if (failure === null) failure = error;
      } else if (bytes === 0) {
        slot.ready = true;
        if (slot.chunk < lastChunk) lastChunk = slot.chunk;
      } else {
        slot.filled += bytes;
        if (slot.filled === chunkSize) slot.ready = true;
        else if (failure === null) readInto(slot);
      }
      step();
    });
  };

  // Starts the next chunk in its slot, if that slot is free and the file may
  // go on. A sequential reader keeps one read in flight at a time.
  const startNext = () => {
    while (nextChunk <= lastChunk && nextChunk < nextConsumed + depth && (positioned || reading === 0)) {
      const slot = slots[nextChunk % depth];
      slot.chunk = nextChunk++;
      slot.filled = 0;
      slot.ready = false;
      readInto(slot);
    }
  };

  const step = () => {
    if (finished) return;
    while (failure === null && nextConsumed <= lastChunk) {
      const slot = slots[nextConsumed % depth];
      if (slot.chunk !== nextConsumed || !slot.ready) break;
      // The other slots are refilled before this one is hashed, so the pool
      // reads on while this thread hashes; this one is refilled after.
      startNext();
      if (slot.filled > 0) {
        try {
          consume(slot.filled === chunkSize ? slot.buffer : slot.buffer.subarray(0, slot.filled));
        } catch (error) {
          failure = error;
        }
      }
      nextConsumed++;
      if (slot.chunk === lastChunk) break;
    }
    if (failure === null && nextConsumed <= lastChunk) startNext();
    if (reading === 0 && (failure !== null || nextConsumed > lastChunk)) {
      finished = true;
      done(failure);
    }
  };

  startNext();
}

function hashFile(path, algorithm, options) {
  return new Promise((resolve, reject) => {
    const { hasher, chunkSize } = hasherFor('hashFile', algorithm, options, true);
    fs.open(path, 'r', (openError, fd) => {
      if (openError) return reject(openError);
      const close = (error, hash) => fs.close(fd, (closeError) => {
        if (error || closeError) reject(error || closeError);
        else resolve(hash);
      });
      fs.fstat(fd, (statError, stat) => {
        if (statError) return close(statError);
        readChunks(fd, stat.isFile(), chunkSize, (chunk) => hasher.update(chunk), (error) => {
          if (error) return close(error);
          let hash;
          try {
            hash = hasher.digest();
          } catch (digestError) {
            return close(digestError);
          }
          return close(null, hash);
        });
      });
    });
  });
}

// The same, with one buffer and blocking reads, for scripts.
function hashFileSync(path, algorithm, options) {
  const { hasher, chunkSize } = hasherFor('hashFileSync', algorithm, options, true);
  const fd = fs.openSync(path, 'r');
  try {
    const buffer = Buffer.allocUnsafeSlow(chunkSize);
    for (let bytes; (bytes = fs.readSync(fd, buffer, 0, chunkSize, null)) > 0;) {
      hasher.update(bytes === chunkSize ? buffer : buffer.subarray(0, bytes));
    }
    return hasher.digest();
  } finally {
    fs.closeSync(fd);
  }
}

module.exports = { hashFile, hashFileSync };
