'use strict';
// Reading a file that is already open, in JavaScript, by its kind: a regular
// file of known size at explicit positions, several chunks at once, into a
// ring of buffers sized to it; one of unknown size (/proc, /sys) or a device
// in order, one read after another; a FIFO or socket through the event
// loop, so that waiting for its writer never holds a thread of libuv's pool.
// Every buffer is drawn from the process-wide budget. Each reader settles
// once, after every read has returned and the file is closed.
const fs = require('node:fs');
const net = require('node:net');
const { isUint8Array } = require('node:util').types;
const budget = require('./budget.js');
const { RING_BUFFERS, RING_BYTES } = require('./chunks.js');
const { abortError, changedError, memoryError } = require('./file-errors.js');

const S_IFMT = 0o170000;
const S_IFREG = 0o100000;
const S_IFIFO = 0o010000;
const S_IFSOCK = 0o140000;

// Calls `onAbort` once if `signal` aborts; returns the function that stops listening.
function onAbort(signal, handler) {
  if (!signal) return () => {};
  signal.addEventListener('abort', handler, { once: true });
  return () => signal.removeEventListener('abort', handler);
}

// Buffers given back, by size, for the next call to take: memory the
// collector would otherwise free only when it runs, so that the process's
// memory follows the budget, not the garbage. At most CACHE_BYTES are kept.
const CACHE_BYTES = 8 * 1024 * 1024;
const cache = new Map();
let cached = 0;

// Buffers for `count` chunks of `size` bytes, or a memory error: a failed
// allocation must reject the call, never end the process.
function allocate(count, size, caller, path) {
  const buffers = [];
  const spare = cache.get(size);
  while (spare && spare.length > 0 && buffers.length < count) {
    buffers.push(spare.pop());
    cached -= size;
  }
  try {
    while (buffers.length < count) buffers.push(Buffer.allocUnsafeSlow(size));
  } catch {
    giveBack(buffers, size);
    return memoryError(caller, path, size);
  }
  return buffers;
}

function giveBack(buffers, size) {
  for (const buffer of buffers) {
    if (cached + size > CACHE_BYTES) return;
    if (!cache.has(size)) cache.set(size, []);
    cache.get(size).push(buffer);
    cached += size;
  }
}

// Reads chunks of `chunkSize` from `fd` into `buffers`, handing each, in
// order, to `consume` while the next ones are read on libuv's pool:
// positioned (several reads at once) or in order (one at a time). A chunk is
// full or the file's last: a short read is followed by another until the
// chunk is full or a read gives nothing. `done(error, total)` comes once,
// after every read has returned. `stopped()` ends the reading early with
// its error.
function readChunks(fd, positioned, buffers, chunkSize, consume, stopped, done) {
  const depth = buffers.length;
  const slots = buffers.map((buffer) => ({ buffer, chunk: -1, filled: 0, ready: false }));
  let nextChunk = 0;
  let nextConsumed = 0;
  let lastChunk = Infinity;
  let reading = 0;
  let failure = null;
  let finished = false;
  let total = 0;

  const readInto = (slot) => {
    reading++;
    const position = positioned ? slot.chunk * chunkSize + slot.filled : null;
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
        else if (failure === null && stopped() === null) readInto(slot);
      }
      step();
    });
  };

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
    if (failure === null) failure = stopped();
    while (failure === null && nextConsumed <= lastChunk) {
      const slot = slots[nextConsumed % depth];
      if (slot.chunk !== nextConsumed || !slot.ready) break;
      // The other slots are refilled before this one is hashed, so the pool
      // reads on while this thread hashes; this one is refilled after.
      startNext();
      if (slot.filled > 0) {
        total += slot.filled;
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
      done(failure, total);
    }
  };

  startNext();
}

// A regular file of known size, or one read in order (`size` null). Takes
// its buffers from the budget first, waiting if need be.
function readFileChunks(file, hasher, chunkSize, caller, signal) {
  const { fd, path } = file;
  const positioned = file.size !== null;
  // Sized to the file: a file smaller than a chunk gets one buffer a byte
  // larger than it, so that one read returns it and the next returns 0.
  const size = positioned ? Math.min(chunkSize, file.size + 1) : chunkSize;
  const chunks = positioned ? Math.ceil((file.size + 1) / size) : 1;
  const depth = positioned ? Math.max(1, Math.min(chunks, RING_BUFFERS, Math.max(2, Math.floor(RING_BYTES / size)))) : 1;
  const bytes = depth * size;
  return new Promise((resolve, reject) => {
    let abortedBy = null;
    let waiter = null;
    let buffers = null;
    const finish = (error, hash, held) => {
      stopListening();
      if (buffers) giveBack(buffers, size);
      buffers = null;
      if (held) budget.give(bytes);
      fs.close(fd, (closeError) => {
        if (error || closeError) reject(error || closeError);
        else resolve(hash);
      });
    };
    const stopListening = onAbort(signal, () => {
      abortedBy = abortError(signal);
      // Still waiting for its buffers: stop waiting now.
      if (waiter && waiter.cancel()) finish(abortedBy, undefined, false);
    });
    const start = () => {
      waiter = null;
      if (abortedBy) return finish(abortedBy, undefined, true);
      const got = allocate(depth, size, caller, path);
      if (!Array.isArray(got)) return finish(got, undefined, true);
      buffers = got;
      // One buffer reads in order anyway: from the descriptor's own offset,
      // as a /proc or /sys file must be read, whatever size it reports.
      readChunks(fd, positioned && depth > 1, buffers, size, (chunk) => hasher.update(chunk), () => abortedBy, (error, total) => {
        if (error) return finish(error, undefined, true);
        if (!positioned) return finish(null, hasher.digest(), true);
        // The hash is only given for the file as it was measured: the same
        // size and modification time after the last read, and no more bytes
        // than that size. Fewer, with both unchanged, is a file whose size
        // is no measure of its contents (a /sys attribute reports 4096).
        fs.fstat(fd, { bigint: true }, (statError, stat) => {
          if (statError) return finish(statError, undefined, true);
          if (total > file.size || stat.size !== BigInt(file.size) || stat.mtimeNs !== file.mtimeNs) {
            return finish(changedError(caller, path), undefined, true);
          }
          let hash;
          try {
            hash = hasher.digest();
          } catch (digestError) {
            return finish(digestError, undefined, true);
          }
          return finish(null, hash, true);
        });
      });
    };
    if (signal && signal.aborted) return finish(abortError(signal), undefined, false);
    waiter = budget.take(bytes);
    if (waiter === null) start();
    else waiter.then(start);
  });
}

// A FIFO or a socket, through the event loop; the socket owns the
// descriptor and closes it.
async function readPipe(file, hasher, signal) {
  const socket = new net.Socket({ fd: file.fd, readable: true, writable: false });
  const stopListening = onAbort(signal, () => socket.destroy(abortError(signal)));
  try {
    if (signal && signal.aborted) throw abortError(signal);
    for await (const chunk of socket) hasher.update(chunk);
    return hasher.digest();
  } finally {
    stopListening();
    socket.destroy();
  }
}

// Hashes the open file `file` ({ fd, path, size, mtimeNs, mode }, a size of
// 0 for one of unknown length) and closes it.
function readOpenFile(file, hasher, chunkSize, caller, signal) {
  const type = file.mode & S_IFMT;
  if (type === S_IFIFO || type === S_IFSOCK) return readPipe(file, hasher, signal);
  const known = type === S_IFREG && file.size > 0;
  return readFileChunks({ ...file, size: known ? file.size : null }, hasher, chunkSize, caller, signal);
}

// Checks a `signal` option: absent, or an AbortSignal (of any realm).
function checkedSignal(caller, signal) {
  if (signal === undefined || signal === null) return undefined;
  if (typeof signal !== 'object' || typeof signal.aborted !== 'boolean' || typeof signal.addEventListener !== 'function') {
    const { typeError } = require('./errors.js');
    throw typeError(`${caller}: signal must be an AbortSignal`);
  }
  return signal;
}

const isPath = (path) => typeof path === 'string' || isUint8Array(path);

module.exports = { readOpenFile, checkedSignal, isPath, onAbort };
