'use strict';
// How the Node benchmark and the browser page alike lay out their trials.
//
// timingLoop: the loop of one measured call, compiled from a source text of
// its own, since loops of
// the same text share one optimised function, and with it the first
// contender's feedback, which gives that one the fast path. `env` names the
// values the loop body may use; it runs `n` times and the loop gives back
// its last result, which is checked after every trial. `awaits` makes it an
// async loop, as a user's code that awaits each hash is one.
const sources = new Set();

function timingLoop(label, body, env, awaits = false) {
  const names = Object.keys(env);
  const source = `'use strict'; // ${label.replace(/[\r\n]/g, ' ')}
return ${awaits ? 'async ' : ''}function measured_${sources.size + 1}(n) {
  let r;
  for (let i = 0; i < n; i++) { ${body}; }
  return r;
};`;
  if (sources.has(source)) throw new Error(`two timing loops of the same source: ${label}`);
  sources.add(source);
  return new Function(...names, source)(...names.map((k) => env[k]));
}

// Orders of n contenders in which each one comes first, and each one comes
// right after each other one, equally often (a Williams design): on a shared
// machine speed drifts, and a contender can leave the caches better or
// worse for the next one (a 16 MiB input barely fits), so no contender may
// keep the same place or neighbour.
function balancedOrders(n) {
  const first = [0];
  for (let lo = 1, hi = n - 1; first.length < n; ) first.push(first.length % 2 ? lo++ : hi--);
  const orders = first.map((_, shift) => first.map((v) => (v + shift) % n));
  if (n % 2) orders.push(...orders.map((order) => [...order].reverse()));
  return orders;
}

module.exports = { timingLoop, balancedOrders };
