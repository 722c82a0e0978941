'use strict';
// How a file call is stopped: by its AbortSignal, or by its caller leaving
// early. Its reads and waits hook onto the call's Stop, however many they
// are, and the Stops of every call on one signal share one listener, added
// by the first and removed with the last as they settle: a thousand calls
// on one signal draw no MaxListenersExceededWarning.
const { typeError } = require('./errors.js');

// As Node's own AbortError: the signal's reason as its cause.
function abortError(signal) {
  return Object.assign(new Error('The operation was aborted', { cause: signal.reason }), {
    name: 'AbortError', code: 'ABORT_ERR',
  });
}

// Checks a `signal` option: absent, or an AbortSignal (of any realm).
function checkedSignal(caller, signal) {
  if (signal === undefined || signal === null) return undefined;
  if (typeof signal !== 'object' || typeof signal.aborted !== 'boolean' || typeof signal.addEventListener !== 'function') {
    throw typeError(`${caller}: signal must be an AbortSignal`);
  }
  return signal;
}

// signal -> the Stops listening to it, and the one listener they share.
const listening = new WeakMap();

function listen(signal, stop) {
  let entry = listening.get(signal);
  if (entry === undefined) {
    const stops = new Set();
    const listener = () => {
      listening.delete(signal);
      for (const each of stops) each.stop(abortError(signal));
    };
    entry = { stops, listener };
    listening.set(signal, entry);
    signal.addEventListener('abort', listener, { once: true });
  }
  entry.stops.add(stop);
}

function unlisten(signal, stop) {
  const entry = listening.get(signal);
  if (entry === undefined || !entry.stops.delete(stop) || entry.stops.size > 0) return;
  listening.delete(signal);
  signal.removeEventListener('abort', entry.listener);
}

class Stop {
  constructor(signal) {
    // Why the call stopped, once it has: its reads check it between steps.
    this.error = null;
    this.hooks = new Set();
    this.signal = undefined;
    if (!signal) return;
    if (signal.aborted) {
      this.error = abortError(signal);
      return;
    }
    this.signal = signal;
    listen(signal, this);
  }

  // Stops the call with `error` (only the first counts) and runs the hooks.
  stop(error) {
    if (this.error !== null) return;
    this.error = error;
    this.end();
    const hooks = [...this.hooks];
    this.hooks.clear();
    for (const hook of hooks) hook(error);
  }

  // Calls `hook(error)` once when the call stops (at once if it has);
  // returns the function that unhooks it.
  onStop(hook) {
    if (this.error !== null) {
      hook(this.error);
      return () => {};
    }
    this.hooks.add(hook);
    return () => this.hooks.delete(hook);
  }

  // `promise`, or the stop's error if the call stops first. Unlike a race
  // with a promise that settles on stopping, nothing stays attached to it
  // once `promise` settles: a long call races each step.
  race(promise) {
    return new Promise((resolve, reject) => {
      const unhook = this.onStop(reject);
      Promise.resolve(promise).then((value) => {
        unhook();
        resolve(value);
      }, (error) => {
        unhook();
        reject(error);
      });
    });
  }

  // The call has settled: the signal is no longer listened to.
  end() {
    if (this.signal === undefined) return;
    unlisten(this.signal, this);
    this.signal = undefined;
  }
}

module.exports = { Stop, checkedSignal };
