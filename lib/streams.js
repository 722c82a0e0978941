'use strict';
// Hashing a stream: any async iterable of bytes or strings.
const { hasherFor } = require('./algorithms.js');
const { describe, typeError } = require('./errors.js');

// Any async iterable of Buffers, Uint8Arrays or strings (hashed as their UTF-8
// bytes): a Node.js Readable, a web ReadableStream, an async generator.
async function hashStream(readable, algorithm, options) {
  const { hasher } = hasherFor('hashStream', algorithm, options, false);
  if (readable === null || typeof readable !== 'object' || typeof readable[Symbol.asyncIterator] !== 'function') {
    throw typeError(`hashStream: readable must be a readable stream (an async iterable), got ${describe(readable)}`);
  }
  for await (const chunk of readable) {
    if (typeof chunk !== 'string' && !(chunk instanceof Uint8Array)) {
      throw typeError(`hashStream: the stream gave ${describe(chunk)}; only Buffers, Uint8Arrays and strings are hashed`);
    }
    hasher.update(chunk);
  }
  return hasher.digest();
}

module.exports = { hashStream };
