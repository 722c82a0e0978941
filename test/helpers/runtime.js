'use strict';

// What the running Node's JavaScript engine can make, for the few tests of
// values that the oldest Node releases we support cannot create at all. Each
// is a `skip` value for node:test: false where the feature is there,
// otherwise the reason.

// Resizable ArrayBuffers and growable SharedArrayBuffers (ArrayBuffer
// `resize`, SharedArrayBuffer `grow`) arrived with V8 11 in Node 20; Node 18
// ignores `maxByteLength` and makes a fixed-length buffer.
const noResizableBuffers = typeof ArrayBuffer.prototype.resize === 'function' ? false
  : `Node ${process.versions.node} has no resizable ArrayBuffer (Node 20 and later do)`;

module.exports = { noResizableBuffers };
