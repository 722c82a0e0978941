'use strict';

// A million hashers of each kind made and dropped in one synchronous loop
// (test/workloads/dropped.js, one child per kind): their states must be freed
// as the collector takes the objects, not when the loop next yields to
// Node-API's deferred finalizers. RSS may grow by at most 64 MiB during the
// loop (its peak as sampled, and right after it), and after a second of idle
// must be back within 64 MiB of where it started. Without that, each kind
// grows by 190 MiB (Xxh32) to 870 MiB (Xxh3) and stays there.
//
// Under AddressSanitizer (tools/dev/test-sanitized.js) the loop is 100,000
// hashers and the bound allows for the quarantine of freed memory; there the
// run is about reading no freed state, which the sanitizer checks.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { lastJson, runWorkload } = require('./helpers/child');

const WORKLOAD = path.join(__dirname, 'workloads', 'dropped.js');
const MIB = 2 ** 20;
const sanitized = process.env.XXH_SANITIZED === '1';
const COUNT = sanitized ? 100_000 : 1_000_000;
// See test/soak.test.js: the quarantine's chunks are resident with their
// redzones and shadow.
function quarantineMiB() {
  if (!sanitized) return 0;
  const set = /(?:^|:)quarantine_size_mb=(\d+)/.exec(process.env.ASAN_OPTIONS || '');
  return (set ? Number(set[1]) : 256) * 1.5;
}
const BOUND_MIB = 64 + quarantineMiB();

// Node releases before 18.14 (and 19.0 to 19.4) run a wrap's finalizer even
// after its reference was deleted, so there the module leaves states to
// their finalizers, as ever.
const [major, minor] = process.versions.node.split('.').map(Number);
const tracks = major >= 20 || (major === 19 && minor >= 5) || (major === 18 && minor >= 14);

const KINDS = ['Xxh32', 'Xxh64', 'Xxh3.withSeed', 'Xxh3.withSecret', 'Xxh128.withSeed', 'Xxh128.withSecret'];
const mib = (bytes) => `${(bytes / MIB).toFixed(1)} MiB`;

describe('hashers dropped in a synchronous loop', { skip: !tracks && `Node ${process.versions.node} frees states only in their finalizers` }, () => {
  for (const kind of KINDS) {
    test(`${COUNT} of ${kind}: freed as they are collected, and the memory given back`, { timeout: 300_000 }, async (t) => {
      const r = await runWorkload([WORKLOAD, kind, String(COUNT)]);
      assert.equal(r.signal, null, `the child was killed by ${r.signal}\n${r.stderr.trim()}`);
      assert.equal(r.status, 0, `the child exited with ${r.status}\n${r.stderr.trim()}`);
      const s = lastJson(r);
      t.diagnostic(`RSS ${mib(s.before)} before; in the loop +${mib(s.peak - s.before)} at most, +${mib(s.end - s.before)} ` +
        `at its end; +${mib(s.idle - s.before)} after a second of idle (bound ${BOUND_MIB} MiB); ${s.ms} ms`);
      assert.equal(s.mismatches, 0, 'a digested hasher gave a wrong value');
      assert.ok(s.peak - s.before <= BOUND_MIB * MIB, `RSS grew by ${mib(s.peak - s.before)} in the loop`);
      assert.ok(s.end - s.before <= BOUND_MIB * MIB, `RSS grew by ${mib(s.end - s.before)} by the loop's end`);
      assert.ok(s.idle - s.before <= BOUND_MIB * MIB, `RSS stayed ${mib(s.idle - s.before)} above its start after idling`);
    });
  }
});
