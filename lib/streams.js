'use strict';
// Hashing a stream (any async iterable of bytes or strings, or a web
// ReadableStream) and a Blob.
const { isUint8Array } = require('node:util/types');
const { hashJob } = require('./jobs.js');
const { describe, typeError } = require('./errors.js');
const { Stop, checkedSignal } = require('./stopping.js');

// A Node.js stream that has already ended, or was destroyed, would give
// nothing more: its hash would be that of what is left, not of the stream.
function finished(readable) {
  return readable.readableEnded === true || readable.destroyed === true || readable.closed === true;
}

// The chunks of a web ReadableStream that is not async iterable (some
// browsers' is not), read as its iterator would read them.
function readerIterator(stream) {
  const reader = stream.getReader();
  return {
    next: () => reader.read(),
    return: async () => {
      await reader.cancel();
      reader.releaseLock();
      return { done: true, value: undefined };
    },
  };
}

const iterable = (readable) => readable !== null && typeof readable === 'object' &&
  (typeof readable[Symbol.asyncIterator] === 'function' || typeof readable.getReader === 'function');

// Any async iterable of Buffers, Uint8Arrays (of any realm) or strings
// (hashed as their UTF-8 bytes): a Node.js Readable, a web ReadableStream,
// an async generator. An abort of `signal` stops the iteration (a Node.js
// stream is destroyed by it) and rejects.
async function hashStream(readable, algorithm, options) {
  const job = hashJob('hashStream', algorithm, options, false, ['signal']);
  if (!iterable(readable)) {
    checkedSignal('hashStream', job.options.signal);
    throw typeError(`hashStream: readable must be a readable stream (an async iterable), got ${describe(readable)}`);
  }
  return hashChunks('hashStream', readable, job);
}

// A Blob or a File (the web's or Node's), hashed as the bytes its stream()
// gives; `options` as hashStream's.
async function hashBlob(blob, algorithm, options) {
  const job = hashJob('hashBlob', algorithm, options, false, ['signal']);
  if (blob === null || typeof blob !== 'object' || typeof blob.stream !== 'function' || typeof blob.size !== 'number') {
    checkedSignal('hashBlob', job.options.signal);
    throw typeError(`hashBlob: blob must be a Blob or a File, got ${describe(blob)}`);
  }
  return hashChunks('hashBlob', blob.stream(), job);
}

async function hashChunks(caller, readable, job) {
  const signal = checkedSignal(caller, job.options.signal);
  if (finished(readable)) {
    throw Object.assign(new Error(`${caller}: the stream has already ended; its hash would not be that of its bytes`), {
      code: 'ERR_STREAM_ALREADY_FINISHED',
    });
  }
  const stop = new Stop(signal);
  if (stop.error) throw stop.error;
  const hasher = job.newHasher();
  const iterator = typeof readable[Symbol.asyncIterator] === 'function' ? readable[Symbol.asyncIterator]() : readerIterator(readable);
  let done = false;
  try {
    for (;;) {
      const step = signal ? await stop.race(iterator.next()) : await iterator.next();
      // A stream that always has data settles next() first, in the race too
      // (Node 24's iterator gives settled promises): the abort is read here.
      if (stop.error) throw stop.error;
      if (step.done) {
        done = true;
        break;
      }
      const chunk = step.value;
      if (typeof chunk !== 'string' && !isUint8Array(chunk)) {
        throw typeError(`${caller}: the stream gave ${describe(chunk)}; only Buffers, Uint8Arrays and strings are hashed`);
      }
      hasher.update(chunk);
    }
    return hasher.digest();
  } finally {
    stop.end();
    // Left early (a failure, a bad chunk, an abort): the stream is closed.
    if (!done && typeof iterator.return === 'function') {
      try {
        await Promise.race([iterator.return(), new Promise((resolve) => setTimeout(resolve, 0))]);
      } catch {
        // The stream's own error on closing changes nothing here.
      }
    }
  }
}

module.exports = { hashStream, hashBlob };
