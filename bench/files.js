'use strict';
// The file section of `npm run bench`: the whole `xxhsum-js` command
// (examples/xxhsum.js, Node's start-up included) against the system xxhsum
// on one 1 GiB file in the page cache, for -H0 to -H3: wall time and peak
// resident memory of each run, taken by bench/timed.c. Runs alternate
// between the two programs and algorithms, so the drift of a shared machine
// hits them alike; a ratio is taken within each round and its median reported.
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { treeBench, COMMAND_ENV } = require('./tree.js');

const EXAMPLE = path.join(__dirname, '..', 'examples', 'xxhsum.js');
const MiB = 1024 * 1024;
const SIZE = 1024 * MiB;

// XXH32 and XXH64 hash slower than a file is read: xxhsum reads, then
// hashes; xxhsum-js reads the next chunks on libuv's pool while it hashes, so
// it must be as fast whole. XXH3's hashing is quicker than reading, so there
// only the reads can overlap, and Node's start-up (a third of xxhsum's time)
// is the cost to bear.
const ALGORITHMS = [
  { flag: '-H0', name: 'XXH32', limit: 1.0 },
  { flag: '-H1', name: 'XXH64', limit: 1.0 },
  { flag: '-H2', name: 'XXH128', limit: 1.35 },
  { flag: '-H3', name: 'XXH3', limit: 1.35 },
];

function timed(timer, command, args) {
  const r = spawnSync(timer, [command, ...args], { env: COMMAND_ENV, encoding: 'latin1', maxBuffer: 16 * MiB });
  if (r.error) throw r.error;
  const report = [...r.stderr.matchAll(/^timed (\d+) (\d+) (\d+)$/gm)].pop();
  if (!report) throw new Error(`${command} ${args.join(' ')}: no timing reported\n${r.stderr}`);
  const status = Number(report[3]);
  if (status !== 0) throw new Error(`${command} ${args.join(' ')} exited with ${status}\n${r.stderr}`);
  return { ns: Number(report[1]), rssKiB: Number(report[2]), stdout: r.stdout };
}

// A file of random bytes, written in pieces so that it never sits in memory
// whole, and flushed: the kernel writing it back during the runs would
// compete with them.
function writeFile(file) {
  const piece = Buffer.allocUnsafe(64 * MiB);
  const fd = fs.openSync(file, 'w');
  try {
    for (let done = 0; done < SIZE; done += piece.length) {
      crypto.randomFillSync(piece);
      fs.writeSync(fd, piece);
    }
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const seconds = (ns) => (ns / 1e9).toFixed(3);
const mib = (kib) => (kib / 1024).toFixed(1);

// Returns { cases, run() }; run() gives Markdown lines and the targets' verdicts.
function fileBench({ quick, filter, timer }) {
  const big = ALGORITHMS.map((a) => ({ ...a, label: `xxhsum-js ${a.flag} (${a.name}) · 1 GiB file` }))
    .filter((c) => !filter || filter.test(c.label));
  const tree = treeBench({ quick, filter, timer });
  const cases = [...big, ...tree.cases];
  const rounds = quick ? 5 : 15;

  function run(progress) {
    const treeRows = tree.cases.length ? tree.run(progress) : { lines: [], verdicts: [] };
    if (big.length === 0) return treeRows;
    const bigRows = runBig(progress);
    return { lines: [...treeRows.lines, '', ...bigRows.lines], verdicts: [...treeRows.verdicts, ...bigRows.verdicts] };
  }

  function runBig(progress) {
    const cases = big;
    const file = path.join(os.tmpdir(), `xxhash-bench-${process.pid}.bin`);
    try {
      progress('writing a 1 GiB file');
      writeFile(file);
      // Each program once untimed: the file in the page cache, both programs' code too.
      const expected = new Map();
      for (const c of cases) {
        const ref = timed(timer, 'xxhsum', [c.flag, file]);
        const ours = timed(timer, process.execPath, [EXAMPLE, c.flag, file]);
        if (ours.stdout !== ref.stdout) throw new Error(`${c.label}: xxhsum-js printed ${ours.stdout}, xxhsum ${ref.stdout}`);
        expected.set(c, ref.stdout);
      }
      const samples = new Map(cases.map((c) => [c, { ref: [], ours: [], refRss: [], oursRss: [] }]));
      for (let round = 0; round < rounds; round++) {
        progress(`round ${round + 1}/${rounds}`);
        // The algorithms in a rotating order, and which program goes first alternating.
        for (let i = 0; i < cases.length; i++) {
          const c = cases[(i + round) % cases.length];
          const s = samples.get(c);
          const pair = [['ref', 'xxhsum', [c.flag, file]], ['ours', process.execPath, [EXAMPLE, c.flag, file]]];
          if (round % 2) pair.reverse();
          for (const [who, command, args] of pair) {
            const r = timed(timer, command, args);
            if (r.stdout !== expected.get(c)) throw new Error(`${c.label}: ${command} printed ${r.stdout}`);
            s[who].push(r.ns);
            s[`${who}Rss`].push(r.rssKiB);
          }
        }
      }
      return report(samples, rounds);
    } finally {
      fs.rmSync(file, { force: true });
    }
  }

  function report(samples, rounds) {
    const lines = [];
    lines.push(`The whole command on a 1 GiB file in the page cache, ${rounds} rounds: \`node examples/xxhsum.js -H# FILE\` ` +
      '(`xxhsum-js`, Node\'s start-up included, NODE_EXTRA_CA_CERTS unset) against `xxhsum -H# FILE`. Wall time in seconds and peak resident ' +
      'memory in MiB, medians (wall time: with the range in brackets); the ratio is the median of the ratios within each round.');
    lines.push('');
    lines.push('| Case | xxhsum (s) | xxhsum-js (s) | xxhsum-js ÷ xxhsum (time) | xxhsum max RSS (MiB) | xxhsum-js max RSS (MiB) | Target | Met |');
    lines.push('| --- | ---: | ---: | ---: | ---: | ---: | --- | :---: |');
    const verdicts = [];
    for (const [c, s] of samples) {
      const ratio = median(s.ours.map((ns, i) => ns / s.ref[i]));
      const met = c.strict ? ratio < c.limit : ratio <= c.limit;
      const target = c.strict ? `time < ${c.limit.toFixed(2)}× xxhsum` : `time ≤ ${c.limit.toFixed(2)}× xxhsum`;
      const range = (v) => `${seconds(median(v))} (${seconds(Math.min(...v))}–${seconds(Math.max(...v))})`;
      lines.push(`| ${c.label} | ${range(s.ref)} | ${range(s.ours)} | ${ratio.toFixed(3)} | ${mib(median(s.refRss))} | ` +
        `${mib(median(s.oursRss))} | ${target} | ${met ? 'met' : '**not met**'} |`);
      verdicts.push({ name: c.label, met, text: target, measured: `${ratio.toFixed(3)}×` });
    }
    return { lines, verdicts };
  }

  return { cases, run };
}

module.exports = { fileBench };
