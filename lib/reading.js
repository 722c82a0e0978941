'use strict';
// Reading a file in JavaScript, through the runtime's own fs, which opens
// it, reads it and closes it on every path (success, error, a stop), so
// that each descriptor has one owner: the fs that opened it. By kind: a
// regular file of known size at explicit positions, several chunks at once,
// into a ring of buffers sized to it; one of size 0 (/proc), a device, a
// FIFO or a socket in order, one read after another; a FIFO without data
// is polled through the event loop (it is opened non-blocking), so that
// waiting for its writer never holds a thread of libuv's pool, and no
// runtime's socket has to adopt a descriptor that fs opened. Every buffer
// is drawn from the read budget (budget.js: the process's, or where the
// add-on has no batches, the thread's). Each read settles once, after
// every read has returned and the file is closed.
const fs = require('node:fs');
const budget = require('./budget.js');
const { RING_BUFFERS, RING_BYTES } = require('./chunks.js');
const { changedError, memoryError, outOfDescriptors, systemError } = require('./file-errors.js');

const S_IFMT = 0o170000;
const S_IFREG = 0o100000;
const S_IFDIR = 0o040000;
const S_IFIFO = 0o010000;
const S_IFSOCK = 0o140000;
const C = fs.constants;
// Non-blocking, so that opening a FIFO never waits for a writer (regular
// files ignore the flag); never the process's controlling terminal.
const OPEN_FLAGS = C.O_RDONLY | (C.O_NONBLOCK || 0) | (C.O_NOCTTY || 0);

// Out of descriptors: tried again as descriptors free up, for this long at most.
const RETRY_FOR_MS = 10_000;
const RETRY_MAX_WAIT_MS = 50;
// A FIFO with no data yet: polled, waiting longer each time, up to this.
const POLL_MAX_WAIT_MS = 20;

// Opens waiting for a descriptor: each is tried again when one of ours is
// closed, and on a timer for those held elsewhere.
const waitingForDescriptor = new Set();
function descriptorFreed() {
  const waiting = [...waitingForDescriptor];
  waitingForDescriptor.clear();
  for (const retry of waiting) retry();
}

function close(fd, callback) {
  fs.close(fd, (error) => {
    descriptorFreed();
    callback(error);
  });
}

// fs puts the whole path in its message: the same error, cut short.
const shortened = (error, syscall, path) => (typeof error.errno === 'number' ? systemError(-error.errno, syscall, path) : error);

// `done(error, fd)`, once; never leaves a descriptor open once `stop` has stopped.
function open(path, stop, done) {
  const started = Date.now();
  let wait = 1;
  const attempt = () => {
    if (stop.error) return done(stop.error);
    fs.open(path, OPEN_FLAGS, (error, fd) => {
      if (!error) {
        if (stop.error) return close(fd, () => done(stop.error));
        return done(null, fd);
      }
      if (!outOfDescriptors(error) || Date.now() - started >= RETRY_FOR_MS) return done(shortened(error, 'open', path));
      let timer = null;
      let unhook = () => {};
      const retry = () => {
        if (timer === null) return;
        clearTimeout(timer);
        timer = null;
        waitingForDescriptor.delete(retry);
        unhook();
        attempt();
      };
      timer = setTimeout(retry, wait);
      wait = Math.min(wait * 2, RETRY_MAX_WAIT_MS);
      waitingForDescriptor.add(retry);
      unhook = stop.onStop(retry);
    });
  };
  attempt();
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
// chunk is full or a read gives nothing. A read in order that finds no data
// yet (EAGAIN: a FIFO whose writer is slow) is tried again on a timer, and
// so is, for a `pipe`, a first read that gives nothing: a FIFO no writer
// has opened yet reads as ended, as does one whose writer wrote nothing,
// and only the first can be told from the second by waiting.
// `done(error, total)` comes once, after every read has returned.
// `stop.error` ends the reading early with that error.
function readChunks(fd, positioned, pipe, buffers, chunkSize, consume, stop, done) {
  const depth = buffers.length;
  const slots = buffers.map((buffer) => ({ buffer, chunk: -1, filled: 0, ready: false }));
  let nextChunk = 0;
  let nextConsumed = 0;
  let lastChunk = Infinity;
  let reading = 0;
  let failure = null;
  let finished = false;
  let total = 0;
  let poll = 1;
  let pollTimer = null;
  let unhook = () => {};

  const readInto = (slot) => {
    reading++;
    const position = positioned ? slot.chunk * chunkSize + slot.filled : null;
    fs.read(fd, slot.buffer, slot.filled, chunkSize - slot.filled, position, (error, bytes) => {
      reading--;
      const noData = (error && error.code === 'EAGAIN') || (pipe && !error && bytes === 0 && total === 0 && slot.filled === 0);
      if (noData && !positioned && failure === null && stop.error === null) {
        // Waited for off the pool; a stop ends the wait at once.
        reading++;
        pollTimer = setTimeout(() => {
          pollTimer = null;
          reading--;
          if (failure === null && stop.error === null) readInto(slot);
          else step();
        }, poll);
        poll = Math.min(poll * 2, POLL_MAX_WAIT_MS);
        return;
      }
      if (error) {
        if (failure === null) failure = error;
      } else if (bytes === 0) {
        slot.ready = true;
        if (slot.chunk < lastChunk) lastChunk = slot.chunk;
      } else {
        poll = 1;
        slot.filled += bytes;
        if (slot.filled === chunkSize) slot.ready = true;
        else if (failure === null && stop.error === null) readInto(slot);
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
    if (failure === null) failure = stop.error;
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
      unhook();
      done(failure, total);
    }
  };

  // A stop while a FIFO is polled ends the wait; reads in flight are let return.
  unhook = stop.onStop(() => {
    if (pollTimer === null) return;
    clearTimeout(pollTimer);
    pollTimer = null;
    reading--;
    step();
  });
  startNext();
}

// Hashes the open file `fd` as measured by `stat` into `hasher`, its
// buffers taken from the budget first, waiting if need be. `done(error, hash)`.
function readMeasured(fd, stat, hasher, chunkSize, caller, path, stop, done) {
  const type = Number(stat.mode) & S_IFMT;
  const regular = type === S_IFREG;
  const pipe = type === S_IFIFO || type === S_IFSOCK;
  const positioned = regular && stat.size > 0n;
  const fileSize = Number(stat.size);
  // Sized to the file: a file smaller than a chunk gets one buffer a byte
  // larger than it, so that one read returns it and the next returns 0.
  const size = positioned ? Math.min(chunkSize, fileSize + 1) : chunkSize;
  const chunks = positioned ? Math.ceil((fileSize + 1) / size) : 1;
  const depth = positioned ? Math.max(1, Math.min(chunks, RING_BUFFERS, Math.max(2, Math.floor(RING_BYTES / size)))) : 1;
  const bytes = depth * size;
  let buffers = null;
  const finish = (error, hash, held) => {
    if (buffers) giveBack(buffers, size);
    buffers = null;
    if (held) budget.give(bytes);
    done(error, hash);
  };
  const start = () => {
    unhook();
    if (stop.error) return finish(stop.error, undefined, true);
    const got = allocate(depth, size, caller, path);
    if (!Array.isArray(got)) return finish(got, undefined, true);
    buffers = got;
    // A file that fits one buffer, read whole by its first read: a regular
    // file's read stops short only at its end, so that exactly its size is
    // all of it as it was then, with no read of 0 and no second look. Read
    // from the descriptor's own offset all the same, as a /sys file that
    // reports 4096 must be read.
    if (positioned && depth === 1 && size === fileSize + 1) {
      return fs.read(fd, buffers[0], 0, size, null, (error, bytes) => {
        if (error || stop.error) return finish(error || stop.error, undefined, true);
        try {
          if (bytes > 0) hasher.update(buffers[0].subarray(0, bytes));
          if (bytes === fileSize) return finish(null, hasher.digest(), true);
        } catch (hashError) {
          return finish(hashError, undefined, true);
        }
        // Shorter or longer than measured: the rest is read in order, and
        // the file checked.
        readAll(bytes);
      });
    }
    readAll(0);
  };
  // `already`: bytes hashed before, from the descriptor's offset.
  const readAll = (already) => {
    const ring = positioned && depth > 1;
    readChunks(fd, ring, pipe, buffers, size, (chunk) => hasher.update(chunk), stop, (error, read) => {
      const total = already + read;
      if (error) return finish(error, undefined, true);
      if (!regular) return finish(null, hasher.digest(), true);
      // The hash is only given for the file as it was measured: the same
      // size and modification time after the last read, and, read at
      // positions, no more bytes than that size. Fewer, with both
      // unchanged, is a file whose size is no measure of its contents (a
      // /sys attribute reports 4096); a size of 0 that stays 0 is one made
      // as it is read (/proc).
      fs.fstat(fd, { bigint: true }, (statError, now) => {
        if (statError) return finish(statError, undefined, true);
        if ((ring && total > fileSize) || now.size !== stat.size || now.mtimeNs !== stat.mtimeNs) {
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
  const waiter = budget.take(bytes);
  // Still waiting for its buffers when stopped: stop waiting now.
  let unhook = () => {};
  if (waiter === null) return start();
  unhook = stop.onStop((error) => {
    if (waiter.cancel()) finish(error, undefined, false);
  });
  waiter.then(start);
}

// Opens `path`, hashes it into `hasher` and closes it: a promise of the hash.
function readPath(path, hasher, chunkSize, caller, stop) {
  return new Promise((resolve, reject) => {
    open(path, stop, (openError, fd) => {
      if (openError) return reject(openError);
      const closed = (error, hash) => {
        close(fd, (closeError) => {
          if (error || closeError) reject(error || shortened(closeError, 'close', path));
          else resolve(hash);
        });
      };
      fs.fstat(fd, { bigint: true }, (statError, stat) => {
        if (statError) return closed(statError);
        if ((Number(stat.mode) & S_IFMT) === S_IFDIR) return closed(systemError('EISDIR', 'read', path));
        readMeasured(fd, stat, hasher, chunkSize, caller, path, stop, closed);
      });
    });
  });
}

module.exports = { readPath };
