'use strict';

// What the fault-injection children of test/inject.test.js share: the add-ons
// (paths from the parent, in XXH_INJECT_ADDON, XXH_INJECT_EXTRA and
// XXH_INJECT_PLAIN: the main twin, the extra twin, the plain main add-on),
// the bytes and secret their calls hash, and done(), which prints the one
// JSON line the parent reads.

module.exports = {
  ADDON: process.env.XXH_INJECT_ADDON,
  EXTRA_ADDON: process.env.XXH_INJECT_EXTRA,
  PLAIN_ADDON: process.env.XXH_INJECT_PLAIN,
  bytes: Uint8Array.from({ length: 16 }, (_, i) => i * 11 + 1),
  secret: Uint8Array.from({ length: 192 }, (_, i) => (i * 37 + 5) & 0xff),
  done: (result) => process.stdout.write(`${JSON.stringify(result)}\n`),
};
