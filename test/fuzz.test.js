'use strict';

// Differential fuzz: random inputs, seeds, secrets and stream splits, each
// hashed by every one-shot function and streaming class of the add-on and
// by libxxhash (test/reference/oracle.c), which must agree on every value.
// The add-on runs in a child process (test/workloads/fuzz.js), so a crash
// fails this test with the case that caused it instead of killing the runner.
//
// The default run is a fixed seed and 2000 cases. Longer, or another seed:
//
//   XXH_FUZZ_CASES=200000 node --test test/fuzz.test.js
//   XXH_FUZZ_SEED=0x1234 XXH_FUZZ_CASES=5000 node --test test/fuzz.test.js
//
// A failure names its seed and case; XXH_FUZZ_SEED=<seed> XXH_FUZZ_CASE=<n>
// replays that case alone.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { runWorkload } = require('./helpers/child');
const { oracleForTests } = require('./workloads/oracle');
const fuzz = require('./workloads/fuzz');

const WORKLOAD = path.join(__dirname, 'workloads', 'fuzz.js');
const CASES = Number.parseInt(process.env.XXH_FUZZ_CASES || '2000', 10);

const oracle = oracleForTests('xxh-fuzz-');

// The child reports one JSON event per line; a line cut short by a crash is
// left out.
async function runFuzz(env) {
  const r = await runWorkload([WORKLOAD], env);
  const lines = r.stdout.split('\n');
  lines.pop();
  return { ...r, events: lines.filter(Boolean).map((line) => JSON.parse(line)) };
}

// Generous for the default budget (seconds on two cores); grows with a longer one.
test('the add-on agrees with libxxhash on random cases', { timeout: 300_000 + CASES * 50 }, async (t) => {
  const seed = fuzz.parseSeed(process.env.XXH_FUZZ_SEED);
  const seedText = `0x${seed.toString(16)}`;
  t.diagnostic(`seed ${seedText} (XXH_FUZZ_SEED), ${process.env.XXH_FUZZ_CASE ? `only case ${process.env.XXH_FUZZ_CASE} (XXH_FUZZ_CASE)` : `cases ${CASES} (XXH_FUZZ_CASES)`}`);

  const r = await runFuzz({ XXH_ORACLE: oracle(), XXH_FUZZ_SEED: seedText });
  const doneEvent = r.events.find((e) => e.done);
  const done = doneEvent && doneEvent.done;
  const mismatches = r.events.filter((e) => e.mismatch).map((e) => e.mismatch);
  const starts = r.events.filter((e) => 'start' in e);
  const replay = (n) => `XXH_FUZZ_SEED=${seedText} XXH_FUZZ_CASE=${n} node --test test/fuzz.test.js`;

  for (const mm of mismatches) t.diagnostic(`MISMATCH ${JSON.stringify(mm)}\n  replay: ${replay(mm.case)}`);

  if (!done || r.status !== 0 || r.signal !== null) {
    const last = starts.length ? starts[starts.length - 1].start : null;
    let where = 'before the first case';
    if (last !== null) {
      where = `in case ${last}: ${JSON.stringify(fuzz.describeCase(fuzz.makeCase(seed, last)))}\n  replay: ${replay(last)}`;
    }
    assert.fail(`fuzz child died (status ${r.status}, signal ${r.signal}) ${where}\n${r.stderr.trim()}`);
  }

  const mb = (done.bytes / (1024 * 1024)).toFixed(1);
  t.diagnostic(`cases run ${done.cases}, streams ${done.streams}, bytes hashed by the add-on ${done.bytes} (${mb} MiB), mismatches ${done.mismatches}, ${done.ms} ms`);
  t.diagnostic(`length buckets ${JSON.stringify(done.buckets)}`);
  t.diagnostic(`input kinds ${JSON.stringify(done.kinds)}`);
  assert.deepEqual(done.oracleExit, { code: 0, signal: null }, 'the oracle must exit cleanly');
  assert.equal(done.cases, process.env.XXH_FUZZ_CASE ? 1 : CASES);
  const first = mismatches.length ? `; the first: ${JSON.stringify(mismatches[0])}, replay: ${replay(mismatches[0].case)}` : '';
  assert.equal(done.mismatches, 0, `${done.mismatches} mismatches (seed ${seedText}), each listed above${first}`);
});
