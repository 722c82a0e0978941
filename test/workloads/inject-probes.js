'use strict';

// A child of test/inject.test.js: what the main fault-injection twin does
// with the seeds, constructor calls and receivers that the probes at the end
// of its load decide about, one outcome each, printed as { out, valueOfs,
// keys }: valueOfs counts the calls of a seed's valueOf (a conversion that
// takes any value makes them), keys the add-on's own exports.

const { outcome } = require('../helpers/outcome');
const { ADDON, bytes, done } = require('./inject-inputs');

const m = require(ADDON);
let valueOfs = 0;
const counted = { valueOf() { valueOfs++; return 1; } };
const calls = {
  noSeed: () => m.xxh32(bytes), numberSeed: () => m.xxh32(bytes, 7), undefinedSeed: () => m.xxh32(bytes, undefined),
  nullSeed: () => m.xxh32(bytes, null), negativeSeed: () => m.xxh32(bytes, -1), stringSeed: () => m.xxh32(bytes, '1'),
  booleanSeed: () => m.xxh32(bytes, true), bigintSeed: () => m.xxh32(bytes, 1n), symbolSeed: () => m.xxh32(bytes, Symbol('s')),
  valueOfSeed: () => m.xxh32(bytes, counted), constructed: () => new m.Xxh32('1'),
  constructedOk: () => new m.Xxh32(7).update(bytes).digest(), reset: () => new m.Xxh32(7).reset({}),
  plainCall: () => m.Xxh32(1), callOnExports: () => m.Xxh64.call(m, 1n),
  foreignReceiver: () => m.Xxh64.prototype.digest.call(new m.Xxh32()),
};
const out = {};
for (const [name, call] of Object.entries(calls)) out[name] = outcome(call);
done({ out, valueOfs, keys: Reflect.ownKeys(m).length });
