'use strict';

// Worker-thread stress: many threads load the add-on and hash concurrently
// with every function and class, some are terminated mid-work, and every
// result is checked against libxxhash (test/reference/oracle.c). It all runs
// in a child process (test/workloads/stress.js), so a crash fails this test
// instead of the runner; the child must end on its own with exit code 0.
//
// XXH_STRESS_WORKERS and XXH_STRESS_MS override the worker count (default
// 4 per available core, at most 64) and how long each worker hashes.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { lastJson, runWorkload } = require('./helpers/child');
const { oracleForTests } = require('./workloads/oracle');

const WORKLOAD = path.join(__dirname, 'workloads', 'stress.js');

const oracle = oracleForTests('xxh-stress-');

test('workers hash concurrently, are terminated mid-work, and every result is right', { timeout: 240_000 }, async (t) => {
  const r = await runWorkload([WORKLOAD], { XXH_ORACLE: oracle() });
  assert.equal(r.signal, null, `the stress child was killed by ${r.signal}\n${r.stderr.trim()}`);
  assert.equal(r.status, 0, `the stress child exited with ${r.status}\n${r.stderr.trim()}`);
  const s = lastJson(r);

  t.diagnostic(`workers ${s.workers} on ${s.availableParallelism} cores: ${s.terminated} terminated and replaced (${s.terminatedMidWork} of them mid-work), ${s.ms} ms`);
  t.diagnostic(`calls into the add-on ${s.calls}, results checked ${s.results} (${s.mainThreadResults} from the main thread), mismatches ${s.mismatches}`);
  t.diagnostic(`worker exits ${JSON.stringify(s.exits)}`);
  for (const d of s.described) t.diagnostic(`MISMATCH ${JSON.stringify(d)}`);
  for (const e of s.errors) t.diagnostic(`ERROR ${e.who}: ${e.error}`);

  assert.deepEqual(s.oracleExit, { code: 0, signal: null }, 'the oracle must exit cleanly');
  assert.deepEqual(s.errors, []);
  assert.equal(s.mismatches, 0);
  assert.ok(s.terminatedMidWork >= 1, 'some workers must have been terminated mid-work');
  assert.ok(s.results > s.mainThreadResults, 'the workers must have sent results');
});
