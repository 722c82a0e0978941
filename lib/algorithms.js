'use strict';
// The four algorithms of xxhash-napi/extra, described once: each one's name,
// its number across the native boundary, its seed's type and largest value,
// its digest's size, whether it takes a secret, and the streaming hasher a
// file or stream is fed to. Entries have no prototype and are frozen, so that
// nothing set on Object.prototype reads as one of their fields.
const { Xxh32, Xxh64, xxh3 } = require('./backend/main.js');
const { Xxh128 } = require('./backend/extra.js').addon;
const { ALGORITHM_NUMBERS, SECRET_SIZE } = require('./protocol.js');

const entry = (name, fields) => Object.freeze({ __proto__: null, name, number: ALGORITHM_NUMBERS[name], ...fields });

const ALGORITHMS = Object.freeze({
  __proto__: null,
  xxh32: entry('xxh32', {
    seed: 'number', maxSeed: 0xffffffff, size: 4, secret: false, withSeed: (seed) => new Xxh32(seed), withSecret: null,
  }),
  xxh64: entry('xxh64', {
    seed: 'bigint', maxSeed: (1n << 64n) - 1n, size: 8, secret: false, withSeed: (seed) => new Xxh64(seed), withSecret: null,
  }),
  xxh3: entry('xxh3', {
    seed: 'bigint', maxSeed: (1n << 64n) - 1n, size: 8, secret: true,
    withSeed: (seed) => xxh3.Xxh3.withSeed(seed), withSecret: (secret) => xxh3.Xxh3.withSecret(secret),
  }),
  xxh128: entry('xxh128', {
    seed: 'bigint', maxSeed: (1n << 64n) - 1n, size: 16, secret: true,
    withSeed: (seed) => Xxh128.withSeed(seed), withSecret: (secret) => Xxh128.withSecret(secret),
  }),
});

// The entry of `name`, or undefined for anything that is not one's name.
const algorithmNamed = (name) => (typeof name === 'string' ? ALGORITHMS[name] : undefined);

// The entry a number stands for (a saved state's algorithm byte).
const BY_NUMBER = Object.freeze(Object.values(ALGORITHMS).reduce((all, a) => Object.assign(all, { [a.number]: a }), { __proto__: null }));

// The names as messages list them.
const NAMES = Object.keys(ALGORITHMS).map((name) => `'${name}'`).join(', ');

module.exports = { ALGORITHMS, algorithmNamed, BY_NUMBER, NAMES, SECRET_SIZE, Xxh128 };
