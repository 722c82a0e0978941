'use strict';

// Memory given back after a burst of hashers: 200,000 made and dropped in
// rounds of 50,000 (test/workloads/hasher-burst.js, one child per add-on),
// then RSS settled after collection and half a second of idle must be back
// within 4 MiB of where it was before the burst. The add-on's allocator
// used to keep the pages of the freed states resident for good once the
// program went quiet: +9 to 12 MiB on every Node tested.
//
// The extra add-on is its own binary, with its own copy of mimalloc in the
// prebuilt add-ons, so it is measured by its own hashers.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { nativeOnly } = require('./helpers/backend');
const { lastJson, runWorkload } = require('./helpers/child');

const WORKLOAD = path.join(__dirname, 'workloads', 'hasher-burst.js');
const MIB = 2 ** 20;
// Node 18 itself keeps up to 7 MiB more after such a burst, outside the
// add-on's pages: of /proc/self/smaps, an anonymous mapping that is not
// mimalloc's grows by 3 to 6 MiB while the add-on's own segment moves by
// half a MiB (Node 20 and later: under 2 MiB in all).
const BOUND_MIB = process.versions.node.split('.')[0] === '18' ? 8 : 4;
const COUNT = 200_000;
const ROUND = 50_000;
const mib = (bytes) => `${(bytes / MIB).toFixed(1)} MiB`;

const skip = nativeOnly('the native allocator giving pages back') ||
  (process.env.XXH_SANITIZED === '1' && 'RSS is meaningless under AddressSanitizer');

describe('memory given back after a burst of hashers', { skip }, () => {
  for (const kind of ['Xxh3.withSecret', 'Xxh128.withSecret']) {
    test(`${COUNT} of ${kind} in rounds of ${ROUND}`, { timeout: 120_000 }, async (t) => {
      const r = await runWorkload(['--expose-gc', WORKLOAD, kind, String(COUNT), String(ROUND)]);
      assert.equal(r.signal, null, `the child was killed by ${r.signal}\n${r.stderr.trim()}`);
      assert.equal(r.status, 0, `the child exited with ${r.status}\n${r.stderr.trim()}`);
      const s = lastJson(r);
      t.diagnostic(`RSS ${mib(s.before)} before; +${mib(s.after - s.before)} after the burst, ` +
        `+${mib(s.idle - s.before)} after idling (bound ${BOUND_MIB} MiB); ${s.ms} ms`);
      assert.ok(s.idle - s.before <= BOUND_MIB * MIB, `RSS stayed ${mib(s.idle - s.before)} above its start`);
    });
  }
});
