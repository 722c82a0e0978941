'use strict';

// A call-time child of test/inject.test.js: loads the main fault-injection
// twin as `m` (or, for a case of the extra add-on, the plain main add-on as
// `m` and the extra twin as `x`), runs the case's `setup`, then its `act`
// under the failures the parent set, and prints { result, after }: what act
// returned or threw, and the case's `after` check (true when it has none).
// Without an `act` it runs the load and setup alone and prints {}, for the
// trace of their calls that the case's call numbers count from.
//
// The case comes as JSON in XXH_INJECT_CASE: { extra, setup, act, after },
// code as the tables of inject.test.js write it. Each piece runs as a strict
// script of its own in this context, so setup's declarations are seen by act
// and after, as are the globals set here: m, x, bytes, secret, outcome,
// require, and r (what act returned).

const vm = require('node:vm');
const { outcome } = require('../helpers/outcome');
const { ADDON, EXTRA_ADDON, PLAIN_ADDON, bytes, secret, done } = require('./inject-inputs');

const { extra = false, setup = '', act, after } = JSON.parse(process.env.XXH_INJECT_CASE);
const run = (code) => vm.runInThisContext(`'use strict';\n${code}`);

Object.assign(globalThis, { bytes, secret, outcome, require });
if (extra) {
  globalThis.m = require(PLAIN_ADDON);
  globalThis.x = require(EXTRA_ADDON);
} else {
  globalThis.m = require(ADDON);
}
run(setup);
if (act === undefined) {
  done({});
} else {
  const result = outcome(() => (globalThis.r = run(`(${act})`)));
  done({ result, after: after === undefined ? true : run(after) });
}
