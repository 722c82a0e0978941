'use strict';
// The timing loop of one measured call, for the Node benchmark and the
// browser page alike: compiled from a source text of its own, since loops of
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

module.exports = { timingLoop };
