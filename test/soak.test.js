'use strict';

// Memory soak: millions of one-shot calls and about a million hashers
// created and dropped, in a child process run with --expose-gc
// (test/workloads/soak.js). After a full GC the resident set must stay
// within a fixed bound of where it stood after warm-up, and every value
// the child checked against libxxhash (test/reference/oracle.c) must match.
//
// XXH_SOAK_CALLS and XXH_SOAK_HASHERS change the counts (3000000 and 1000000).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { lastJson, runWorkload } = require('./helpers/child');
const { oracleForTests } = require('./workloads/oracle');

const WORKLOAD = path.join(__dirname, 'workloads', 'soak.js');
const MIB = 1024 * 1024;
// A leak of a few dozen bytes per call or hasher passes this within the run;
// the allocators' own caching stays well below it.
const LEAK_MIB = 64;
// Under AddressSanitizer (tools/dev/test-sanitized.js) freed memory is held in
// a quarantine, 256 MiB unless ASAN_OPTIONS says otherwise, on purpose. Its
// chunks are resident with their redzones and shadow, which for the small
// ones this soak frees (hasher states, error texts; long strings reuse one
// buffer) comes to about a quarter more than the quarantine's own count:
// with a quarantine of 0 the growth here is under 10 MiB.
function quarantineMiB() {
  if (process.env.XXH_SANITIZED !== '1') return 0;
  const set = /(?:^|:)quarantine_size_mb=(\d+)/.exec(process.env.ASAN_OPTIONS || '');
  return (set ? Number(set[1]) : 256) * 1.5;
}
const BOUND_MIB = LEAK_MIB + quarantineMiB();

const oracle = oracleForTests('xxh-soak-');

const mib = (bytes) => `${(bytes / MIB).toFixed(1)} MiB`;

test('resident memory stays bounded over millions of calls and hashers', { timeout: 600_000 }, async (t) => {
  const r = await runWorkload(['--expose-gc', WORKLOAD], { XXH_ORACLE: oracle() });
  assert.equal(r.signal, null, `the soak child was killed by ${r.signal}\n${r.stderr.trim()}`);
  assert.equal(r.status, 0, `the soak child exited with ${r.status}\n${r.stderr.trim()}`);
  const s = lastJson(r);

  t.diagnostic(`one-shot calls ${s.calls} (${s.heapPathCalls} with strings past the stack buffer), hashers ${s.hashers} (${s.digested} digested), ${s.batches} GC rounds, ${s.ms} ms`);
  t.diagnostic(`RSS before ${mib(s.rssBefore)}, after ${mib(s.rssAfter)} (growth ${s.rssGrowthMiB.toFixed(1)} MiB, bound ${BOUND_MIB} MiB), peak ${mib(s.rssPeak)}`);
  t.diagnostic(`JS heap used ${mib(s.heapUsedBefore)} -> ${mib(s.heapUsedAfter)}, external ${mib(s.externalBefore)} -> ${mib(s.externalAfter)}`);
  t.diagnostic(`mismatches ${s.mismatches}`);
  for (const d of s.described) t.diagnostic(`MISMATCH ${JSON.stringify(d)}`);

  assert.deepEqual(s.oracleExit, { code: 0, signal: null }, 'the oracle must exit cleanly');
  assert.equal(s.mismatches, 0);
  assert.ok(s.rssAfter - s.rssBefore <= BOUND_MIB * MIB,
    `RSS grew by ${s.rssGrowthMiB.toFixed(1)} MiB (from ${mib(s.rssBefore)} to ${mib(s.rssAfter)}), more than ${BOUND_MIB} MiB`);
});
