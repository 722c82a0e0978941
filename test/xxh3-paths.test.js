'use strict';

// The module's XXH3 code paths (AVX-512, AVX2, SSE2) and the choice among
// them. The module takes the fastest path the CPU and OS allow and shows
// nothing of it; the test-only twin build/xxhash_paths.node (see
// test/xxh3-paths/select.cc) takes the path XXH_TEST_XXH3_PATH names instead and
// says on standard error which one it took. Each path this machine runs is
// checked against libxxhash (test/workloads/xxh3-paths.js, in a child); a path it
// cannot run is skipped, by name and with the reason.

const { describe, it, test } = require('node:test');

const { nativeOnly } = require('./helpers/backend');

// The XXH3 code paths are the native add-on's, chosen by CPU at load.
const nativeOnlyReason = nativeOnly('the table of XXH3 code paths');
if (nativeOnlyReason) {
  test('XXH3 code paths', { skip: nativeOnlyReason }, () => {});
  return;
}
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { machinePaths } = require('./helpers/machine');
const { lastJson, runNode, runWorkload } = require('./helpers/child');
const { oracleForTests } = require('./workloads/oracle');

const ADDON = path.join(__dirname, '..', 'build', 'xxhash_paths.node');
const WORKLOAD = path.join(__dirname, 'workloads', 'xxh3-paths.js');
if (!fs.existsSync(ADDON)) {
  throw new Error(`${ADDON} is missing: build it with \`node scripts/build.js --path-selection\` (npm test does).`);
}

const machine = machinePaths();
const oracle = oracleForTests('xxh-paths-');

// What the twin says at load: the path it took and every path it finds the
// machine runs.
function announced(stderr) {
  const m = /^xxh3 path: (\S+) \(runs:([^)]*)\)$/m.exec(stderr);
  assert.ok(m, `the twin did not say which path it took:\n${stderr}`);
  return { took: m[1], runs: m[2].trim().split(/\s+/).filter(Boolean) };
}

describe('XXH3 path choice', () => {
  it('is the fastest path the CPU and OS allow, and the module finds each of them', (t) => {
    t.diagnostic(machine.summary);
    const allowed = machine.paths.filter((p) => p.lacks === null).map((p) => p.name);
    const r = runNode({ code: `require(${JSON.stringify(ADDON)})`, env: { XXH_TEST_XXH3_PATH: 'auto' } });
    assert.equal(r.status, 0, r.tail);
    const said = announced(r.stderr);
    t.diagnostic(`chosen: ${said.took}; the machine allows: ${allowed.join(' ')}`);
    assert.deepEqual(said.runs, allowed);
    assert.equal(said.took, allowed[0]);
  });
});

describe('each XXH3 path agrees with libxxhash', () => {
  for (const { name, lacks } of machine.paths) {
    test(name, { timeout: 300_000 }, async (t) => {
      if (lacks !== null) {
        t.skip(`${name}: ${lacks}`);
        return;
      }
      const r = await runWorkload([WORKLOAD], { XXH_ORACLE: oracle(), XXH_PATHS_ADDON: ADDON, XXH_TEST_XXH3_PATH: name });
      assert.equal(r.signal, null, `child killed by ${r.signal}:\n${r.stderr}`);
      assert.equal(r.status, 0, r.stderr);
      assert.equal(announced(r.stderr).took, name);
      const result = lastJson(r);
      t.diagnostic(`${name}: ${result.comparisons} comparisons with libxxhash over ${result.runs} ` +
        `(length, secret, seed) cases; per function: ${JSON.stringify(result.perFunction)}`);
      assert.equal(result.failed, 0, `${result.failed} mismatches, the first: ${JSON.stringify(result.mismatches, null, 1)}`);
    });
  }
});
