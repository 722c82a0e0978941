'use strict';
// How a file call is stopped: by its AbortSignal, or by its caller leaving
// early. A call listens to its signal once, and stops listening when it
// settles; its reads and waits hook onto the call's Stop instead, however
// many they are, so that calls sharing one signal add one listener each.
const { abortError } = require('./file-errors.js');
const { typeError } = require('./errors.js');

// Checks a `signal` option: absent, or an AbortSignal (of any realm).
function checkedSignal(caller, signal) {
  if (signal === undefined || signal === null) return undefined;
  if (typeof signal !== 'object' || typeof signal.aborted !== 'boolean' || typeof signal.addEventListener !== 'function') {
    throw typeError(`${caller}: signal must be an AbortSignal`);
  }
  return signal;
}

class Stop {
  constructor(signal) {
    // Why the call stopped, once it has: its reads check it between steps.
    this.error = null;
    this.hooks = new Set();
    this.signal = undefined;
    this.onAbort = null;
    if (!signal) return;
    if (signal.aborted) {
      this.error = abortError(signal);
      return;
    }
    this.signal = signal;
    this.onAbort = () => this.stop(abortError(signal));
    signal.addEventListener('abort', this.onAbort, { once: true });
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

  // The call has settled: the signal is no longer listened to.
  end() {
    if (this.onAbort === null) return;
    this.signal.removeEventListener('abort', this.onAbort);
    this.onAbort = null;
  }
}

module.exports = { Stop, checkedSignal };
