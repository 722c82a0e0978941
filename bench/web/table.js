'use strict';
// The page's results as one markdown table: per browser, algorithm, size and
// kind, a line for each form compared (value, hex beside hash-wasm awaited,
// hex beside hash-wasm's hasher reused), with each contender's speed and our
// speed over the best peer's on that line.

// Which contenders of page's rows each line sets side by side: ours, then
// xxhash-wasm's and hash-wasm's (null where that peer has no such form; no
// peer gives XXH3 as a number, so its value line shows ours alone, for scale).
const FORMS = [
  { form: 'value', us: 'us', xw: 'xw', hw: null },
  { form: 'hex, await', us: 'usHex', xw: 'xwHex', hw: 'hwAwait' },
  { form: 'hex, hasher', us: 'usHex', xw: 'xwHex', hw: 'hwHasher' },
];

const LARGE = 64 * 1024;
const num = (v) => (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2));
// Mop/s below 64 KiB, GB/s (10^9 bytes/s) from it.
function speed(ops, size) {
  if (ops === undefined) return '—';
  return size >= LARGE ? `${num((ops * size) / 1e9)} GB/s` : `${num(ops / 1e6)} Mop/s`;
}

// [lines of the table], and the lines where we are slower than a peer.
function table(runs) {
  const lines = [
    '| browser | row | size | kind | us | xxhash-wasm | hash-wasm | ratio |',
    '| --- | --- | ---: | --- | ---: | ---: | ---: | ---: |',
  ];
  const losses = [];
  for (const { browser, result } of runs) {
    if (result.error) {
      lines.push(`| ${browser} | **page failed: ${result.error.split('\n')[0]}** | | | | | | |`);
      continue;
    }
    for (const row of result.rows) {
      const head = `| ${browser} | ${row.alg}`;
      if (row.error) {
        lines.push(`${head} | ${row.sizeName} | ${row.kind} | **wrong: ${row.error}** | | | |`);
        continue;
      }
      for (const f of FORMS) {
        const peers = [f.xw, f.hw].filter((k) => k && row.ops[k] !== undefined);
        if (row.ops[f.us] === undefined) continue;
        const best = peers.reduce((a, k) => (a === null || row.ops[k] > row.ops[a] ? k : a), null);
        const ratio = best === null ? null : row.speedup[`${f.us}/${best}`];
        const cell = (k) => (k ? speed(row.ops[k], row.size) : '—');
        lines.push(`${head} ${f.form} | ${row.sizeName} | ${row.kind} | ${cell(f.us)} | ${cell(f.xw)} | ${cell(f.hw)} | ` +
          `${ratio === null ? '—' : ratio < 1 ? `**${ratio.toFixed(2)}**` : ratio.toFixed(2)} |`);
        if (ratio !== null && ratio < 1) losses.push({ browser, row: `${row.alg} ${f.form}`, size: row.sizeName, kind: row.kind, ratio });
      }
    }
  }
  return { lines, losses };
}

module.exports = { table, FORMS };
