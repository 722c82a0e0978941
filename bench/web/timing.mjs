// How the page times, in a browser: each measured call in a loop compiled
// from a source text of its own, batches calibrated to a trial of about
// TRIAL_MS, the contenders of a row in balanced orders round after round, and
// ratios taken within each round. Every trial's last result is checked.
import { timingLoop, balancedOrders } from '../trials.js';

// Each contender's loop is compiled from a source text of its own (bench/trials.js).
const loop = timingLoop;

// A contender: `body` run n times over `env`, its last result `r` checked
// against `want`. time(n) gives milliseconds, or throws on a wrong result.
export function contender(key, label, body, env, want, awaits = false) {
  const fn = loop(`${key} ${label}`, body, env, awaits);
  const check = (r) => {
    if (r !== want) throw new Error(`${key} ${label}: got ${String(r)}, expected ${String(want)}`);
  };
  return {
    key,
    async time(n) {
      const start = performance.now();
      const r = awaits ? await fn(n) : fn(n);
      const elapsed = performance.now() - start;
      check(r);
      return elapsed;
    },
  };
}

// A turn of the event loop between trials: the browser's own tasks (GC
// finalisation, tiering) then run there, not inside the next trial.
const yieldToBrowser = () => new Promise((resolve) => setTimeout(resolve, 0));

// Doubles the batch until it takes a quarter of a trial, then times it once
// more: a loop's first calls (compilation, a library's set-up) are slow once
// and must not set the batch size.
async function calibrate(c, trialMs) {
  for (let n = 1; ; n *= 2) {
    const ms = await c.time(n);
    if (ms >= trialMs / 4 || n >= 2 ** 30) {
      const perOp = Math.min(ms, await c.time(n)) / n;
      return Math.max(1, Math.round(trialMs / Math.max(perOp, 1e-6)));
    }
  }
}

export function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const mid = (s.length - 1) / 2;
  return (s[Math.floor(mid)] + s[Math.ceil(mid)]) / 2;
}

// Times each contender once per round for at least `rounds` rounds (a whole
// number of balanced orders); gives each one's ms per call in every round,
// by key.
export async function measure(contenders, { trialMs, rounds }) {
  const counts = [];
  for (const c of contenders) {
    counts.push(await calibrate(c, trialMs));
    await yieldToBrowser();
  }
  for (let i = 0; i < contenders.length; i++) await contenders[i].time(counts[i]); // warm-up at full size
  const orders = balancedOrders(contenders.length);
  const total = Math.ceil(rounds / orders.length) * orders.length;
  const perOp = contenders.map(() => []);
  for (let t = 0; t < total; t++) {
    await yieldToBrowser();
    for (const i of orders[t % orders.length]) perOp[i].push((await contenders[i].time(counts[i])) / counts[i]);
  }
  return Object.fromEntries(contenders.map((c, i) => [c.key, perOp[i]]));
}

// How much faster `a` is than `b` (above 1: a is faster): the median of the
// ratios of their speeds within each round.
export function pairedSpeedup(a, b) {
  return median(a.map((ms, i) => b[i] / ms));
}
