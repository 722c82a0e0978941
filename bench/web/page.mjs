// The browser bench page: times every row of cases.mjs in interleaved rounds
// and publishes the medians as `globalThis.benchResult` (bench/browsers.js
// waits for `globalThis.benchDone`), drawing them into the page as it goes.
// URL parameters: rounds (default 6), trial (ms, default 50), filter (a
// regular expression over "XXH32 16 B bytes").
import { lengths } from '../../test/fixtures/vectors.json';
import { backend } from 'xxhash-napi/extra';
import { rows } from './cases.mjs';
import { measure, median, pairedSpeedup } from './timing.mjs';

const params = new URLSearchParams(location.search);
const options = { rounds: Number(params.get('rounds') || 6), trialMs: Number(params.get('trial') || 50) };
const filter = params.has('filter') ? new RegExp(params.get('filter')) : null;

const expected = (key, len) => {
  const value = lengths.find((e) => e.len === len)[key][0];
  return key === 'xxh32' ? Number(value) : BigInt(value);
};

// The smallest step performance.now() takes here: a browser coarsens it (to
// 0.1 ms or more unless the page is cross-origin isolated), and a trial's
// error is that step over its length.
function timerStep() {
  let step = Infinity;
  for (let i = 0; i < 20; i++) {
    const a = performance.now();
    let b;
    do b = performance.now(); while (b === a);
    step = Math.min(step, b - a);
  }
  return step;
}

const out = document.getElementById('out');
const log = (line) => {
  out.textContent += `${line}\n`;
  console.log(line);
};

async function run() {
  const result = {
    userAgent: navigator.userAgent, backend, crossOriginIsolated: globalThis.crossOriginIsolated === true,
    timerStepMs: timerStep(), options, rows: [],
  };
  log(`backend ${backend}; timer step ${result.timerStepMs} ms; ${options.rounds} rounds of ${options.trialMs} ms`);
  for (const row of await rows(expected)) {
    const name = `${row.alg} ${row.sizeName} ${row.kind}`;
    if (filter && !filter.test(name)) continue;
    const entry = { alg: row.alg, size: row.size, sizeName: row.sizeName, kind: row.kind };
    try {
      const perRound = await measure(row.contenders, options);
      // Per contender: calls per second (median over rounds), and its speed-ups over every other, per round.
      entry.ops = Object.fromEntries(Object.entries(perRound).map(([k, ms]) => [k, 1000 / median(ms)]));
      entry.speedup = {};
      for (const a of Object.keys(perRound)) {
        for (const b of Object.keys(perRound)) if (a !== b) entry.speedup[`${a}/${b}`] = pairedSpeedup(perRound[a], perRound[b]);
      }
      log(`${name}: ${Object.entries(entry.ops).map(([k, v]) => `${k} ${v.toPrecision(3)}/s`).join(', ')}`);
    } catch (e) {
      entry.error = String(e && e.message || e);
      log(`${name}: ERROR ${entry.error}`);
    }
    result.rows.push(entry);
  }
  return result;
}

run().then((result) => {
  globalThis.benchResult = result;
}, (e) => {
  globalThis.benchResult = { error: String(e && e.stack || e) };
  log(`failed: ${globalThis.benchResult.error}`);
}).finally(() => {
  globalThis.benchDone = true;
});
