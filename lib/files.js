'use strict';
// Hashing files: hashFile, hashFiles (many, in order, several at once) and
// hashFileSync. Small files are read whole on libuv's pool by the extra
// add-on, a batch at a time (batches.js); the rest in JavaScript (reading.js).
const fs = require('node:fs');
const { hashJob } = require('./algorithms.js');
const { hashBatch } = require('./batches.js');
const { readOpenFile, checkedSignal, onAbort } = require('./reading.js');
const { abortError, changedError } = require('./file-errors.js');
const { rangeError, typeError, describe } = require('./errors.js');

const DEFAULT_CONCURRENCY = 4;
const MAX_CONCURRENCY = 1024;
// Batches start small, for an early first result, and grow to this: a
// batch costs two hand-offs between threads (about half a millisecond on a
// busy machine), so one at a time they are large; several at once, smaller,
// so that the pool's threads share the work evenly.
const MAX_BATCH = 1024;
const MAX_SHARED_BATCH = 256;

// One entry of a batch to its result: a hash, or the error, reading in
// JavaScript what came back open. Once `cancelled()`, what is open is closed.
async function settle(entry, job, caller, signal, cancelled) {
  if (!entry.open) return entry;
  const { path } = entry;
  if (cancelled()) {
    fs.close(entry.open.fd, () => {});
    return { path, error: abortError(signal) };
  }
  try {
    return { path, hash: await readOpenFile(entry.open, job.newHasher(), job.chunkSize, caller, signal) };
  } catch (error) {
    return { path, error };
  }
}

function hashFile(path, algorithm, options) {
  return new Promise((resolve, reject) => {
    const job = hashJob('hashFile', algorithm, options, true, ['signal']);
    const signal = checkedSignal('hashFile', job.options.signal);
    if (signal && signal.aborted) return reject(abortError(signal));
    let aborted = false;
    // Rejected at once on abort; what the batch then hands back open is closed.
    const stopListening = onAbort(signal, () => {
      aborted = true;
      reject(abortError(signal));
    });
    hashBatch('hashFile', [path], job)
      .then(([entry]) => settle(entry, job, 'hashFile', signal, () => aborted))
      .then((result) => {
        stopListening();
        if (result.error) reject(result.error);
        else resolve(result.hash);
      }, (error) => {
        stopListening();
        reject(error);
      });
  });
}

function checkedConcurrency(value) {
  if (value === undefined) return DEFAULT_CONCURRENCY;
  if (!Number.isSafeInteger(value) || value < 1 || value > MAX_CONCURRENCY) {
    const what = typeof value === 'number' ? rangeError : typeError;
    throw what(`hashFiles: concurrency must be an integer from 1 to ${MAX_CONCURRENCY}, got ${describe(value)}`);
  }
  return value;
}

// The paths of any iterable or async iterable, `count` at a time.
function puller(paths) {
  if (paths !== null && typeof paths === 'object' && typeof paths[Symbol.asyncIterator] === 'function') {
    const it = paths[Symbol.asyncIterator]();
    return {
      async take(count) {
        const taken = [];
        while (taken.length < count) {
          const { value, done } = await it.next();
          if (done) break;
          taken.push(value);
        }
        return taken;
      },
      close: () => (typeof it.return === 'function' ? it.return() : undefined),
    };
  }
  if (paths === null || paths === undefined || typeof paths[Symbol.iterator] !== 'function' || typeof paths === 'string') {
    throw typeError(`hashFiles: paths must be an iterable or async iterable of paths, got ${describe(paths)}`);
  }
  const it = paths[Symbol.iterator]();
  return {
    take(count) {
      const taken = [];
      while (taken.length < count) {
        const { value, done } = it.next();
        if (done) break;
        taken.push(value);
      }
      return taken;
    },
    close: () => (typeof it.return === 'function' ? it.return() : undefined),
  };
}

// An async iterable of { path, hash } or { path, error }, one per path, in
// the order given; up to `concurrency` batches are hashed at once.
function hashFiles(paths, algorithm, options) {
  const job = hashJob('hashFiles', algorithm, options, true, ['concurrency', 'signal']);
  const concurrency = checkedConcurrency(job.options.concurrency);
  const signal = checkedSignal('hashFiles', job.options.signal);
  const source = puller(paths);
  return (async function* results() {
    let cancelled = false;
    let exhausted = false;
    let size = 4;
    const queue = [];
    let abortReject;
    const aborted = new Promise((_, reject) => {
      abortReject = reject;
    });
    aborted.catch(() => {});
    const stopListening = onAbort(signal, () => {
      cancelled = true;
      abortReject(abortError(signal));
    });
    const isCancelled = () => cancelled;
    // Batches on the pool: at most `concurrency`. A batch's slot is free as
    // soon as the pool is done with it, so the next one starts while this
    // thread reads its records and hands out its results; results waiting
    // to be handed out are bounded too.
    let running = 0;
    let pulling = null;
    let pullError = null;
    const fill = () => {
      if (pulling) return pulling;
      pulling = (async () => {
        while (!exhausted && !cancelled && running < concurrency && queue.length < concurrency * 4) {
          const batch = await source.take(size);
          size = Math.min(size * 2, concurrency === 1 ? MAX_BATCH : MAX_SHARED_BATCH);
          if (batch.length === 0) {
            exhausted = true;
            break;
          }
          running++;
          const released = () => {
            running--;
            fill().catch((error) => {
              pullError = error;
            });
          };
          const done = hashBatch('hashFiles', batch, job, released).then(async (entries) => {
            for (let i = 0; i < entries.length; i++) {
              if (entries[i].open) entries[i] = await settle(entries[i], job, 'hashFiles', signal, isCancelled);
            }
            return entries;
          });
          done.catch(() => {});
          queue.push(done);
        }
      })().finally(() => {
        pulling = null;
      });
      return pulling;
    };
    try {
      if (signal && signal.aborted) throw abortError(signal);
      await Promise.race([fill(), aborted]);
      while (queue.length > 0) {
        const settled = await Promise.race([queue.shift(), aborted]);
        if (pullError) throw pullError;
        // More batches go to the pool before these results are handed out.
        if (queue.length === 0 || running < concurrency) await Promise.race([fill(), aborted]);
        for (const result of settled) {
          if (cancelled) throw abortError(signal);
          yield result;
        }
      }
      if (pullError) throw pullError;
    } finally {
      cancelled = true;
      stopListening();
      if (!exhausted) await source.close();
    }
  })();
}

// The same with blocking reads, for scripts: one buffer, sized to the file.
function hashFileSync(path, algorithm, options) {
  const job = hashJob('hashFileSync', algorithm, options, true);
  const hasher = job.newHasher();
  const chunkSize = job.chunkSize;
  const fd = fs.openSync(path, 'r');
  try {
    const stat = fs.fstatSync(fd, { bigint: true });
    const size = stat.isFile() && stat.size > 0n ? Number(stat.size) : null;
    const length = size === null ? chunkSize : Math.min(chunkSize, size + 1);
    const buffer = Buffer.allocUnsafeSlow(length);
    let total = 0;
    let reads = 0;
    for (let bytes; (bytes = fs.readSync(fd, buffer, 0, length, null)) > 0; reads++) {
      total += bytes;
      hasher.update(bytes === length ? buffer : buffer.subarray(0, bytes));
    }
    if (size !== null && (total !== size || reads > 1)) {
      const now = fs.fstatSync(fd, { bigint: true });
      if (now.size !== stat.size || now.mtimeNs !== stat.mtimeNs) throw changedError('hashFileSync', path);
    }
    return hasher.digest();
  } finally {
    fs.closeSync(fd);
  }
}

module.exports = { hashFile, hashFiles, hashFileSync };
