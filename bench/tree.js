'use strict';
// The tree section of the file benchmark: 20,000 files of 100 B to 64 KiB
// in the page cache, as content addressing or a build cache sees them.
// `xxhsum-js` (Node's start-up included) against the system xxhsum hashing
// them all, one at a time and with -j 4, and checking their checksum list;
// and, in one process, hashFiles against hashFileSync over them, and on the
// WebAssembly backend against a plain loop of readFileSync and the one-shot
// function. Runs alternate between the programs, and each ratio is the
// median of the ratios within each round.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const EXAMPLE = path.join(__dirname, '..', 'examples', 'xxhsum.js');
const CALLS = path.join(__dirname, 'tree-calls.js');
const FILES = 20000;
const PER_DIR = 200;
const MIN = 100;
const MAX = 64 * 1024;

// The commands' environment: this one's, less NODE_EXTRA_CA_CERTS, with
// which every Node start loads a bundle of certificates (0.03 to 0.06 s on
// the machine where these figures were taken, where it is set for every
// process): a TLS setting, nothing to do with hashing, and not one a
// user's shell has.
const COMMAND_ENV = { ...process.env };
delete COMMAND_ENV.NODE_EXTRA_CA_CERTS;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const seconds = (ns) => (ns / 1e9).toFixed(3);

// Sizes from a fixed generator, so that every run hashes the same tree.
function writeTree(dir) {
  let state = 0x2545f491;
  const next = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return state >>> 0;
  };
  const content = Buffer.alloc(MAX);
  for (let i = 0; i < MAX; i += 4) content.writeUInt32LE(next(), i);
  const names = [];
  let bytes = 0;
  for (let i = 0; i < FILES; i++) {
    const sub = `d${Math.floor(i / PER_DIR)}`;
    if (i % PER_DIR === 0) fs.mkdirSync(path.join(dir, sub));
    const name = `${sub}/f${i % PER_DIR}`;
    const size = MIN + (next() % (MAX - MIN + 1));
    // Each file its own bytes: a rotating window of the content.
    const at = next() % (MAX - size + 1);
    fs.writeFileSync(path.join(dir, name), content.subarray(at, at + size));
    names.push(name);
    bytes += size;
  }
  return { names, bytes };
}

function treeBench({ quick, filter, timer }) {
  const all = [
    { key: 'one', label: 'xxhsum-js -H2 FILES · 20,000 files of 100 B–64 KiB', limit: 1.2, versus: 'xxhsum -H2 FILES' },
    { key: 'jobs', label: 'xxhsum-js -j 4 -H2 FILES · 20,000 files', limit: 0.5, versus: 'xxhsum -H2 FILES' },
    { key: 'check', label: 'xxhsum-js -c LIST · 20,000 lines', limit: 1.2, versus: 'xxhsum -c LIST' },
    { key: 'calls', label: 'hashFiles (default concurrency) ÷ hashFileSync · 20,000 files, in one process', limit: 1.2 },
    {
      key: 'wasm', label: 'hashFiles on the WebAssembly backend (default concurrency) · 20,000 files, in one process', limit: 1.2,
      versus: 'fs.readFileSync + one-shot, one after another, same backend',
    },
  ];
  const cases = all.filter((c) => !filter || filter.test(c.label));
  const rounds = quick ? 3 : 9;

  function timed(command, args, cwd, input, env = COMMAND_ENV) {
    const r = spawnSync(timer, [command, ...args], { cwd, input, env, encoding: 'latin1', maxBuffer: 64 * 1024 * 1024 });
    if (r.error) throw r.error;
    const report = [...r.stderr.matchAll(/^timed (\d+) (\d+) (\d+)$/gm)].pop();
    if (!report) throw new Error(`${command}: no timing reported\n${r.stderr.slice(-2000)}`);
    if (Number(report[3]) !== 0) throw new Error(`${command} ${args.slice(0, 3).join(' ')} exited with ${report[3]}\n${r.stderr.slice(-2000)}`);
    return { ns: Number(report[1]), stdout: r.stdout };
  }

  function run(progress) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-tree-'));
    try {
      progress(`writing ${FILES} files`);
      const { names, bytes } = writeTree(dir);
      const list = path.join(dir, 'LIST');
      const pair = {
        one: [['xxhsum', ['-H2', ...names]], [process.execPath, [EXAMPLE, '-H2', ...names]]],
        jobs: [['xxhsum', ['-H2', ...names]], [process.execPath, [EXAMPLE, '-j', '4', '-H2', ...names]]],
        check: [['xxhsum', ['-c', 'LIST']], [process.execPath, [EXAMPLE, '-c', 'LIST']]],
      };
      // Once untimed: the files in the page cache, and the outputs compared.
      const sums = timed('xxhsum', ['-H2', ...names], dir).stdout;
      fs.writeFileSync(list, sums);
      for (const c of cases.filter((k) => pair[k.key])) {
        const [ref, ours] = pair[c.key].map(([command, args]) => timed(command, args, dir).stdout);
        if (ours !== ref) throw new Error(`${c.label}: xxhsum-js printed other output than xxhsum`);
      }
      const samples = new Map(cases.map((c) => [c, { ref: [], ours: [] }]));
      for (let round = 0; round < rounds; round++) {
        progress(`tree round ${round + 1}/${rounds}`);
        for (const c of cases) {
          const s = samples.get(c);
          if (c.key === 'wasm') {
            const r = timed(process.execPath, [CALLS, 'xxh128', '1'], dir, names.join('\n'), { ...COMMAND_ENV, XXHASH_NAPI_BACKEND: 'wasm' });
            const t = JSON.parse(r.stdout);
            s.ref.push(t.loop[0]);
            s.ours.push(t.files[0]);
            continue;
          }
          if (c.key === 'calls') {
            const r = timed(process.execPath, [CALLS, 'xxh128', '1'], dir, names.join('\n'));
            const t = JSON.parse(r.stdout);
            s.ref.push(t.sync[0]);
            s.ours.push(t.files[0]);
            (s.allAtOnce || (s.allAtOnce = [])).push(t.allAtOnce[0]);
            continue;
          }
          const runs = pair[c.key].map(([command, args], i) => ({ who: i ? 'ours' : 'ref', command, args }));
          if (round % 2) runs.reverse();
          for (const { who, command, args } of runs) s[who].push(timed(command, args, dir).ns);
        }
      }
      const lines = [];
      lines.push(`${FILES.toLocaleString('en')} files of ${MIN} B–64 KiB (${(bytes / 1e6).toFixed(0)} MB) in the page cache, ` +
        `${rounds} rounds. Commands: wall time with Node's start-up (and xxhsum's) included, NODE_EXTRA_CA_CERTS unset; ` +
        'in one process: hashFiles ' +
        'over all of them with its default concurrency against hashFileSync one after another (and, for reference, ' +
        'every hashFile call at once); on the WebAssembly backend, hashFiles against a loop of readFileSync and the ' +
        'one-shot function. Medians, range in brackets; the ratio is the median of the ratios within each round.');
      lines.push('');
      lines.push('| Case | Baseline | Baseline (s) | Ours (s) | Ours ÷ baseline (time) | Target | Met |');
      lines.push('| --- | --- | ---: | ---: | ---: | --- | :---: |');
      const verdicts = [];
      const range = (v) => `${seconds(median(v))} (${seconds(Math.min(...v))}–${seconds(Math.max(...v))})`;
      for (const c of cases) {
        const s = samples.get(c);
        const ratio = median(s.ours.map((ns, i) => ns / s.ref[i]));
        const met = ratio <= c.limit;
        const target = `time ≤ ${c.limit.toFixed(2)}× baseline`;
        lines.push(`| ${c.label} | ${c.versus || 'hashFileSync, one after another'} | ${range(s.ref)} | ${range(s.ours)} | ` +
          `${ratio.toFixed(3)} | ${target} | ${met ? 'met' : '**not met**'} |`);
        if (s.allAtOnce) {
          const r2 = median(s.allAtOnce.map((ns, i) => ns / s.ref[i]));
          lines.push(`| every hashFile call at once (Promise.all), for reference | hashFileSync | ${range(s.ref)} | ` +
            `${range(s.allAtOnce)} | ${r2.toFixed(3)} | — | — |`);
        }
        verdicts.push({ name: c.label, met, text: target, measured: `${ratio.toFixed(3)}×` });
      }
      return { lines, verdicts };
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  return { cases, run };
}

module.exports = { treeBench, COMMAND_ENV };
