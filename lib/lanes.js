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

  // Runs `work(done)` in a lane once one is free; rejects with the stop's
  // error if `stop` stops the call first. The lane is given back when the
  // work settles, or earlier when it calls `done()`: a batch is done with
  // its lane as soon as the pool is, before its records are read.
  run(work, stop) {
    return new Promise((resolve, reject) => {
      if (stop.error !== null) return reject(stop.error);
      const start = () => {
        unhook();
        let held = true;
        const done = () => {
          if (!held) return;
          held = false;
          this.release();
        };
        let result;
        try {
          result = Promise.resolve(work(done));
        } catch (error) {
          result = Promise.reject(error);
        }
        result.then(resolve, reject).finally(done);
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
