'use strict';
// Hashing a stream: any async iterable of bytes or strings.
const { isUint8Array } = require('node:util').types;
const { hashJob } = require('./jobs.js');
const { describe, typeError } = require('./errors.js');
const { Stop, checkedSignal } = require('./stopping.js');

// A Node.js stream that has already ended, or was destroyed, would give
// nothing more: its hash would be that of what is left, not of the stream.
function finished(readable) {
  return readable.readableEnded === true || readable.destroyed === true || readable.closed === true;
}

// Any async iterable of Buffers, Uint8Arrays (of any realm) or strings
// (hashed as their UTF-8 bytes): a Node.js Readable, a web ReadableStream,
// an async generator. An abort of `signal` stops the iteration (a Node.js
// stream is destroyed by it) and rejects.
async function hashStream(readable, algorithm, options) {
  const job = hashJob('hashStream', algorithm, options, false, ['signal']);
  const signal = checkedSignal('hashStream', job.options.signal);
  if (readable === null || typeof readable !== 'object' || typeof readable[Symbol.asyncIterator] !== 'function') {
    throw typeError(`hashStream: readable must be a readable stream (an async iterable), got ${describe(readable)}`);
  }
  if (finished(readable)) {
    throw Object.assign(new Error('hashStream: the stream has already ended; its hash would not be that of its bytes'), {
      code: 'ERR_STREAM_ALREADY_FINISHED',
    });
  }
  const stop = new Stop(signal);
  if (stop.error) throw stop.error;
  const hasher = job.newHasher();
  const iterator = readable[Symbol.asyncIterator]();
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
        throw typeError(`hashStream: the stream gave ${describe(chunk)}; only Buffers, Uint8Arrays and strings are hashed`);
      }
      hasher.update(chunk);
    }
    return hasher.digest();
  } finally {
    stop.end();
    // Left early (a failure, a bad chunk, an abort): the stream is closed.
    if (!done && typeof iterator.return === 'function') {
      try {
        await Promise.race([iterator.return(), new Promise((resolve) => setImmediate(resolve))]);
      } catch {
        // The stream's own error on closing changes nothing here.
      }
    }
  }
}

module.exports = { hashStream };
