'use strict';

// A child of test/inject.test.js: requires the main fault-injection twin as
// a user would and prints { load } (what require returned or threw), and
// when it loaded, { xxh64, Xxh3 }: whether exports.xxh64 is XXH64 (the
// Xxh64 class's digest of the same input) and what Xxh3 is.

const { outcome } = require('../helpers/outcome');
const { ADDON, done } = require('./inject-inputs');

let m;
const load = outcome(() => { m = require(ADDON); });
if (m === undefined) done({ load });
else done({ load, xxh64: m.xxh64('a') === new m.Xxh64().update('a').digest(), Xxh3: typeof m.Xxh3 });
