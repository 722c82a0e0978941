'use strict';

// A child of test/inject.test.js: an Xxh32 object holding an Xxh3 state (an
// Xxh3 factory called on the Xxh32 class), passed to Xxh32's digest, and a
// plain call with a wrong seed beside it; prints { crossed, plain }, the
// outcome of each.

const { outcome } = require('../helpers/outcome');
const { ADDON, bytes, done } = require('./inject-inputs');

const m = require(ADDON);
const crossed = m.xxh3.Xxh3.withSeed.call(m.Xxh32, 1n);
done({ crossed: outcome(() => m.Xxh32.prototype.digest.call(crossed)), plain: outcome(() => m.xxh32(bytes, '1')) });
