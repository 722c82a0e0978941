'use strict';
// The lanes of a hashFiles call: each file being opened or read, and each
// batch on libuv's pool (which opens one file at a time), takes a lane, so
// that no more than `concurrency` of the call's files are open at once,
// whatever the tree. Lanes are given first come, first served.
class Lanes {
  constructor(count) {
    this.free = count;
    this.waiting = [];
  }

  // Runs `work()` in a lane once one is free; rejects with the stop's error
  // if `stop` stops the call first.
  run(work, stop) {
    return new Promise((resolve, reject) => {
      if (stop.error !== null) return reject(stop.error);
      const start = () => {
        unhook();
        let done;
        try {
          done = Promise.resolve(work());
        } catch (error) {
          done = Promise.reject(error);
        }
        done.then(resolve, reject).finally(() => this.release());
      };
      const waiter = { start };
      const unhook = stop.onStop((error) => {
        const at = this.waiting.indexOf(waiter);
        if (at < 0) return;
        this.waiting.splice(at, 1);
        reject(error);
      });
      if (this.free > 0 && this.waiting.length === 0) {
        this.free--;
        start();
      } else {
        this.waiting.push(waiter);
      }
    });
  }

  release() {
    const next = this.waiting.shift();
    if (next) next.start();
    else this.free++;
  }
}

module.exports = { Lanes };
