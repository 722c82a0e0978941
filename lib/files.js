'use strict';
// Hashing files: hashFile, hashFiles (many, in order, several at once) and
// hashFileSync. Small files are read whole on libuv's pool by the extra
// add-on, a batch at a time (batches.js); the rest in JavaScript (reading.js).
const fs = require('node:fs');
const { hashJob } = require('./jobs.js');
const { hashBatch, batches } = require('./batches.js');
const { readPath } = require('./reading.js');
const { Stop, checkedSignal } = require('./stopping.js');
const { Lanes } = require('./lanes.js');
const { changedError } = require('./file-errors.js');
const { rangeError, typeError, describe } = require('./errors.js');

// As many batches as libuv's pool has threads; where there are no batches
// (the WebAssembly backend, Windows), each file read in JavaScript waits on
// one hand-off at a time, so more of them at once keep the pool busy
// (measured: 16 take half the time of 4 over 4,000 small files).
const DEFAULT_CONCURRENCY = batches ? 4 : 16;
const MAX_CONCURRENCY = 1024;
// Batches start small, for an early first result, and grow to this: a
// batch costs two hand-offs between threads (about half a millisecond on a
// busy machine), so one at a time they are large; several at once, smaller,
// so that the pool's threads share the work evenly.
const MAX_BATCH = 1024;
const MAX_SHARED_BATCH = 256;
// Batches whose results wait to be handed out, per lane.
const AHEAD = 4;

// One entry of a batch to its result: as the batch gave it, or the file
// read in JavaScript.
function settle(entry, job, caller, stop) {
  if (!entry.read) return entry;
  const { path } = entry;
  return readPath(path, job.newHasher(), job.chunkSize, caller, stop).then((hash) => ({ path, hash }), (error) => ({ path, error }));
}

function hashFile(path, algorithm, options) {
  return new Promise((resolve, reject) => {
    const job = hashJob('hashFile', algorithm, options, true, ['signal']);
    const stop = new Stop(checkedSignal('hashFile', job.options.signal));
    if (stop.error) return reject(stop.error);
    // Rejected at once on abort; the read closes what it opened as its
    // reads in flight return.
    stop.onStop(reject);
    hashBatch('hashFile', [path], job)
      .then(([entry]) => settle(entry, job, 'hashFile', stop))
      .then((result) => {
        stop.end();
        if (result.error) reject(result.error);
        else resolve(result.hash);
      }, (error) => {
        stop.end();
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

// As `for await` takes them: a step must be an object, and a value of a
// sync iterable that is a promise is awaited (its iterator closed if it
// rejects).
function checkedStep(step) {
  if (step === null || (typeof step !== 'object' && typeof step !== 'function')) {
    throw new TypeError(`Iterator result ${describe(step)} is not an object`);
  }
  return step;
}
const isThenable = (value) => value !== null && typeof value === 'object' && typeof value.then === 'function';

// The paths of any iterable or async iterable, `count` at a time.
function puller(paths) {
  const isAsync = paths !== null && typeof paths === 'object' && typeof paths[Symbol.asyncIterator] === 'function';
  if (!isAsync && (paths === null || paths === undefined || typeof paths[Symbol.iterator] !== 'function' || typeof paths === 'string')) {
    throw typeError(`hashFiles: paths must be an iterable or async iterable of paths, got ${describe(paths)}`);
  }
  const it = isAsync ? paths[Symbol.asyncIterator]() : paths[Symbol.iterator]();
  const close = () => (typeof it.return === 'function' ? it.return() : undefined);
  // A source that fails gives what it gave before first; the error comes
  // with the next take.
  let failure = null;
  return {
    async take(count) {
      if (failure !== null) throw failure.error;
      const taken = [];
      try {
        while (taken.length < count) {
          const { value, done } = checkedStep(isAsync ? await it.next() : it.next());
          if (done) break;
          if (isAsync || !isThenable(value)) {
            taken.push(value);
            continue;
          }
          try {
            taken.push(await value);
          } catch (error) {
            try {
              close();
            } catch {
              // The value's rejection is what the caller sees.
            }
            throw error;
          }
        }
      } catch (error) {
        if (taken.length === 0) throw error;
        failure = { error };
      }
      return taken;
    },
    close,
  };
}

// An async iterable of { path, hash } or { path, error }, one per path, in
// the order given. At most `concurrency` of its files are open at once,
// each in a lane (lanes.js): a batch on the pool, or a file read in
// JavaScript. Left early, or aborted, it settles only once every file it
// opened is closed.
function hashFiles(paths, algorithm, options) {
  const job = hashJob('hashFiles', algorithm, options, true, ['concurrency', 'signal']);
  const concurrency = checkedConcurrency(job.options.concurrency);
  const signal = checkedSignal('hashFiles', job.options.signal);
  const source = puller(paths);
  return (async function* results() {
    const stop = new Stop(signal);
    const lanes = new Lanes(concurrency);
    // Every batch and read started and not yet settled.
    const busy = new Set();
    const started = (promise) => {
      busy.add(promise);
      const settled = () => busy.delete(promise);
      promise.then(settled, settled);
      return promise;
    };
    // A batch's files left to JavaScript are read each in a lane of its own;
    // a batch with none (the common case) costs no promise per file.
    const readInLane = async (entries, i) => {
      entries[i] = await started(lanes.run(() => settle(entries[i], job, 'hashFiles', stop), stop));
    };
    const batchOf = (batch) => started(lanes.run((done) => hashBatch('hashFiles', batch, job, done), stop))
      .then((entries) => {
        const reads = [];
        for (let i = 0; i < entries.length; i++) if (entries[i].read) reads.push(readInLane(entries, i));
        return reads.length === 0 ? entries : Promise.all(reads).then(() => entries);
      });
    let exhausted = false;
    let pullError = null;
    let size = 4;
    const queue = [];
    // Paths are taken ahead, a few batches per lane; a source that fails
    // ends the taking, and its error comes after the results before it.
    // One taker at a time; a call while it runs makes it look again before
    // it ends, so that no free place in the queue waits for the next call
    // (the pool would sit idle meanwhile).
    let pulling = null;
    let wanted = false;
    const fill = () => {
      wanted = true;
      if (pulling) return pulling;
      pulling = (async () => {
        try {
          while (wanted) {
            wanted = false;
            while (!exhausted && stop.error === null && queue.length < concurrency * AHEAD) {
              const batch = await source.take(size);
              size = Math.min(size * 2, concurrency === 1 ? MAX_BATCH : MAX_SHARED_BATCH);
              if (batch.length === 0) {
                exhausted = true;
                break;
              }
              const done = batchOf(batch);
              done.catch(() => {});
              queue.push(done);
            }
          }
        } catch (error) {
          exhausted = true;
          pullError = error;
        }
      })().finally(() => {
        pulling = null;
      });
      return pulling;
    };
    try {
      if (stop.error) throw stop.error;
      // Done only once the source is: an empty queue otherwise waits for
      // the taker, however it came to be empty.
      while (queue.length > 0 || !exhausted) {
        if (queue.length === 0) {
          await stop.race(fill());
          continue;
        }
        const settled = await stop.race(queue.shift());
        // More batches are asked for before these results are handed out.
        fill();
        for (const result of settled) {
          if (stop.error) throw stop.error;
          yield result;
        }
      }
      if (pullError) throw pullError;
    } finally {
      // Left early, failed or aborted: nothing more starts, and what runs
      // stops at its next step; each file is closed before this settles.
      stop.stop(Object.assign(new Error('hashFiles: the iteration has ended'), { code: 'ABORT_ERR', name: 'AbortError' }));
      stop.end();
      if (pulling) await pulling;
      while (busy.size > 0) await Promise.allSettled([...busy]);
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
    const regular = stat.isFile();
    const size = regular && stat.size > 0n ? Number(stat.size) : null;
    const length = size === null ? chunkSize : Math.min(chunkSize, size + 1);
    const buffer = Buffer.allocUnsafeSlow(length);
    let total = 0;
    let reads = 0;
    for (let bytes; (bytes = fs.readSync(fd, buffer, 0, length, null)) > 0; reads++) {
      total += bytes;
      hasher.update(bytes === length ? buffer : buffer.subarray(0, bytes));
    }
    // As hashFile checks it: a regular file is measured again after the
    // last read, always if it was empty when first measured (it may have
    // been written to since), else unless one read gave exactly its size.
    if (regular && (size === null || total !== size || reads > 1)) {
      const now = fs.fstatSync(fd, { bigint: true });
      if (now.size !== stat.size || now.mtimeNs !== stat.mtimeNs) throw changedError('hashFileSync', path);
    }
    return hasher.digest();
  } finally {
    fs.closeSync(fd);
  }
}

module.exports = { hashFile, hashFiles, hashFileSync };
