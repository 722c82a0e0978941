'use strict';
// The process-wide budget for file read buffers, kept by the extra add-on
// (one counter for every thread of the process): a call takes the bytes of
// its buffers before allocating them and gives them back when done, waiting
// in line while they do not fit. Where the add-on lacks it (the WebAssembly
// backend, and Windows, whose add-on has no file batches), each thread keeps
// the same budget of its own.
const { addon } = require('./backend/extra.js');
const { BUFFER_OPS } = require('./protocol.js');

const MiB = 1024 * 1024;
const local = { used: 0, cap: 64 * MiB };
const shared = typeof addon.fileBuffers === 'function' ? addon.fileBuffers : null;

// The cap in bytes: buffer memory in flight never exceeds it, except for a
// single read larger than the cap, which then runs alone.
const BUDGET = shared ? shared(BUFFER_OPS.cap, 0) : local.cap;

function tryTake(bytes) {
  if (shared) return shared(BUFFER_OPS.take, bytes) === 1;
  if (local.used !== 0 && local.used + bytes > local.cap) return false;
  local.used += bytes;
  return true;
}

function inUse() {
  return shared ? shared(BUFFER_OPS.inUse, 0) : local.used;
}

// Callers waiting for bytes, first come first served.
const waiting = [];
let retry = null;

function drain() {
  while (waiting.length > 0 && tryTake(waiting[0].bytes)) waiting.shift().resolve();
  // Bytes held by other threads come back without a word to this one: look
  // again shortly while anyone waits.
  if (waiting.length > 0 && retry === null) {
    retry = setTimeout(() => {
      retry = null;
      drain();
    }, 2);
  }
}

// Resolves once `bytes` are taken; null when they were taken at once.
// `cancel` (set on the returned waiter) drops a waiter that no longer wants them.
function take(bytes) {
  if (waiting.length === 0 && tryTake(bytes)) return null;
  let waiter;
  const promise = new Promise((resolve) => {
    waiter = { bytes, resolve };
  });
  waiting.push(waiter);
  drain();
  promise.cancel = () => {
    const at = waiting.indexOf(waiter);
    if (at >= 0) waiting.splice(at, 1);
    return at >= 0;
  };
  return promise;
}

function give(bytes) {
  if (shared) shared(BUFFER_OPS.give, bytes);
  else local.used -= bytes;
  drain();
}

module.exports = { BUDGET, take, give, inUse };
