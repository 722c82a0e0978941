#!/usr/bin/env node
// One contender of the benchmark alone in a process, calling one function in
// a loop for a while: the process to profile, e.g.
//
//   perf record -g -- node --perf-basic-prof bench/profile.js module xxh3_64 buffer 16
//   perf report --no-children --sort symbol
//
//   node bench/profile.js CONTENDER FUNCTION INPUT SIZE [SECONDS | CALLSx]
//
// CONTENDER: module, ceiling, floor or plain (bench/floor.cc, bench/plain.c).
// FUNCTION: xxh32, xxh64, xxh3_64, xxh3_128; with a trailing "+seed", called
// with a seed; or update32, update64, update3 (one hasher's update). INPUT:
// buffer or ascii (a string). With a count of calls (e.g. 1000000x) in place
// of the seconds, it makes exactly that many: instructions per call are then
// the difference of two counts over the difference of their calls, e.g.
// from `perf stat -e instructions`. Uses the add-ons as they are built (npm
// run bench builds both).
'use strict';

const path = require('node:path');

const [who, fn, input, sizeText, secondsText = '5'] = process.argv.slice(2);
const size = Number(sizeText);
if (!who || !fn || !['buffer', 'ascii'].includes(input) || !Number.isInteger(size)) {
  console.error('usage: node bench/profile.js CONTENDER FUNCTION buffer|ascii SIZE [SECONDS]');
  process.exit(2);
}

// XXH_PROFILE_MODULE: another build of the module's .node file, in its place.
const M = process.env.XXH_PROFILE_MODULE ? require(path.resolve(process.env.XXH_PROFILE_MODULE)) : require('..');
const B = require(path.join(__dirname, '..', 'build-bench', 'xxhash_bench.node'));
const reference = { ceiling: B.ceiling, floor: B.floor, plain: B.plain }[who];
if (who !== 'module' && !reference) throw new Error(`unknown contender ${who}`);

const MODULE = {
  xxh32: M.xxh32, xxh64: M.xxh64, xxh3_64: M.xxh3.xxh64, xxh3_128: M.xxh3.xxh128,
  update32: () => new M.Xxh32(), update64: () => new M.Xxh64(), update3: () => M.xxh3.Xxh3.withSeed(),
};
const CLASSES = { update32: 'Xxh32', update64: 'Xxh64', update3: 'Xxh3' };

const [name, seeded] = fn.split('+');
const bytes = Buffer.alloc(size, 0x61);
const x = input === 'buffer' ? bytes : bytes.toString('latin1');
const seed = seeded === undefined ? undefined : name === 'xxh32' ? 0x9e3779b1 : 0x9e3779b97f4a7c15n;

let call;
if (CLASSES[name]) {
  const h = who === 'module' ? MODULE[name]() : who === 'floor' ? new B.floor.Hasher() : new reference[CLASSES[name]]();
  call = () => h.update(x);
} else {
  const f = who === 'module' ? MODULE[name] : reference[name];
  if (typeof f !== 'function') throw new Error(`unknown function ${name}`);
  call = seed === undefined ? () => f(x) : () => f(x, seed);
}

// A loop of its own source, as in the benchmark.
const loop = new Function('call', 'return function profiled(n) { let r; for (let i = 0; i < n; i++) r = call(); return r; };')(
  call);
const BATCH = 100000;
let calls = 0;
const start = process.hrtime.bigint();
if (secondsText.endsWith('x')) {
  for (const total = Number(secondsText.slice(0, -1)); calls < total; calls += Math.min(BATCH, total - calls)) {
    loop(Math.min(BATCH, total - calls));
  }
} else {
  const end = start + BigInt(Number(secondsText) * 1e9);
  for (; process.hrtime.bigint() < end; calls += BATCH) loop(BATCH);
}
const ns = Number(process.hrtime.bigint() - start) / Math.max(calls, 1);
console.error(`${who} ${fn} ${input} ${size} B: ${calls} calls, ${ns.toFixed(1)} ns per call`);
