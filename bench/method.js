'use strict';
// How the benchmark times: every measured function in a timing loop of its
// own source, batches calibrated to a trial's length, the contenders of a
// case in balanced orders round after round, and ratios taken within each
// round. Every result is checked after every trial.
const v8 = require('node:v8');
const vm = require('node:vm');
const { TRIAL_NS, TRIALS, showSamples } = require('./options.js');
const { timingLoop, balancedOrders } = require('./trials.js');

// A trial right after a garbage-heavy one would pay for that garbage's
// scavenges: the young generation is collected (twice, so that what the
// first one promoted is settled too) before every trial.
v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');
function collectYoung() {
  gc({ type: 'minor' });
  gc({ type: 'minor' });
}

// ---- Measured functions ----

// Every measured function gets a call site of its own: a call site that has
// seen several targets makes V8 slower, which would measure V8, not us; and
// every timing loop a source text of its own (bench/trials.js).
const site = (label, body, env) => timingLoop(label, body, env);

const hrtime = process.hrtime.bigint;
let checkedResults = 0;

function checker(label, expected) {
  if (typeof expected === 'function') return expected;
  return (r) => {
    if (r !== expected) throw new Error(`${label}: got ${r}, expected ${expected}`);
  };
}

// The group of the contenders that hash the input (module, ceiling, plain, raw C):
// with as many calls per trial each, none of them gets more calls to warm
// the caches with a large input than another.
const HASHING = 'hashing';

// A contender timed in JavaScript: ns for `n` calls. Contenders that do
// the same work share a `group`, and with it the number of calls per trial.
function jsContender(key, label, body, env, expected, group = key) {
  const fn = site(`${key} ${label}`, body, env);
  const check = checker(`${key} ${label}`, expected);
  return {
    key,
    group,
    time(n) {
      const start = hrtime();
      const r = fn(n);
      const elapsed = Number(hrtime() - start);
      check(r);
      checkedResults++;
      return elapsed;
    },
  };
}

// A contender that times itself in C and returns ns.
function rawContender(timeInC) {
  return { key: 'raw', group: HASHING, time: timeInC };
}

// ---- Running a case ----

// Doubles the batch until it takes a quarter of a trial, then measures
// that batch once more: the first calls of a site (compilation, a library's
// first-use set-up, a GC) can be slow once and must not set the batch size.
function calibrate(contender) {
  let n = 1;
  for (;;) {
    const ns = contender.time(n);
    if (ns >= TRIAL_NS / 4 || n >= 2 ** 30) {
      const perOp = Math.min(ns, contender.time(n)) / n;
      return Math.max(1, Math.round(TRIAL_NS / Math.max(perOp, 1)));
    }
    n *= ns < TRIAL_NS / 64 ? 8 : 2;
  }
}

// Lets Node run what it deferred (native finalizers of collected objects).
const breathe = () => new Promise((resolve) => setImmediate(resolve));

// Linear interpolation between the closest ranks.
function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * q;
  const low = Math.floor(at);
  const high = Math.min(low + 1, sorted.length - 1);
  return sorted[low] + (sorted[high] - sorted[low]) * (at - low);
}
const median = (values) => quantile(values, 0.5);


// Rounds of one trial per contender; a ratio between two contenders is
// taken within each round and the median over the rounds is reported.
async function measure(contenders) {
  const calibrated = [];
  for (const c of contenders) {
    calibrated.push(calibrate(c));
    await breathe();
  }
  const counts = contenders.map((c) =>
    Math.min(...calibrated.filter((_, j) => contenders[j].group === c.group)));
  contenders.forEach((c, i) => {  // warm-up at full size
    collectYoung();
    c.time(counts[i]);
  });
  const orders = balancedOrders(contenders.length);
  const rounds = Math.ceil(TRIALS / orders.length) * orders.length;
  const perOp = contenders.map(() => []);
  for (let t = 0; t < rounds; t++) {
    await breathe();
    for (const i of orders[t % orders.length]) {
      collectYoung();
      perOp[i].push(contenders[i].time(counts[i]) / counts[i]);
    }
  }
  const result = {};
  contenders.forEach((c, i) => {
    result[c.key] = perOp[i];
    if (showSamples) {
      const each = perOp[i].map((v) => v.toFixed(0)).join(' ');
      process.stderr.write(`  ${c.key}, ${counts[i]} per trial, ns each: ${each}\n`);
    }
  });
  return result;
}

function pairedRatio(numerator, denominator) {
  return median(numerator.map((v, i) => v / denominator[i]));
}

module.exports = { HASHING, jsContender, rawContender, measure, median, quantile, pairedRatio,
  checkedResults: () => checkedResults };
