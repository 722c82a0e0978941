'use strict';

// Worker-thread stress, started by test/stress.test.js in a child process.
//
// The main thread asks the oracle (libxxhash) for every expected value first,
// then starts many workers that each load the add-on and hash the same
// inputs with every one-shot function and streaming class, creating and
// dropping hashers as they go, and send back every result for the main
// thread to check. Byte inputs live in one SharedArrayBuffer, so all threads
// read the same memory at once. A few workers are terminated mid-work (one
// while it is still loading the add-on), and each is replaced by a new one.
//
// Environment: XXH_ORACLE (the compiled oracle), XXH_STRESS_WORKERS (default
// 4 per available core, at most 64), XXH_STRESS_MS (how long each worker
// hashes; default 2500). Prints one JSON summary line on stdout.

const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');
const fs = require('node:fs');
const os = require('node:os');
const { ROOT, MASK64, effectiveSeed64, fillGenerated, Oracle, makeRng } = require('./oracle');
const { randomString } = require('../../tools/shared/strings');

// Result kinds, in the order of the oracle answer fields they are checked against.
const OPS = [
  'xxh32', 'xxh64', 'xxh3.xxh64', 'xxh3.xxh128', 'xxh3.xxh64WithSecret', 'xxh3.xxh128WithSecret',
  'Xxh32', 'Xxh64', 'Xxh3.withSeed', 'Xxh3.withSecret',
];
const WANT_FIELD = [
  'xxh32', 'xxh64', 'xxh3_64', 'xxh3_128', 'xxh3_64_secret', 'xxh3_128_secret',
  'stream32', 'stream64', 'stream3_seed', 'stream3_secret192',
];
// Set in a result's tag when the value had the wrong JavaScript type.
const WRONG_TYPE = 0x80000000;
const BATCH = 1024;

// Lengths at the algorithms' edges, and a few long ones.
const LENGTHS = [
  0, 1, 3, 4, 5, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 239, 240, 241, 255, 256, 257,
  511, 1023, 1024, 1025, 2047, 4096, 4097, 10000, 65536, 65537, 300001,
];

function pickSeed64(rng, i) {
  switch (i % 5) {
    case 0: return rng.u64();
    case 1: return -rng.u64();
    case 2: return rng.bigBits(200);
    case 3: return BigInt(i);
    default: return -(rng.bigBits(100));
  }
}

// Entries: { bytes: [offset, length] into the shared block | string }, seeds and secret.
function buildEntries() {
  const rng = makeRng(0x57e55n);
  const byteLengths = LENGTHS.map((n) => n + 1); // one odd spare byte before each
  const shared = new SharedArrayBuffer(byteLengths.reduce((a, b) => a + b, 0) + 64);
  const block = new Uint8Array(shared);
  const entries = [];
  let at = 0;
  LENGTHS.forEach((len, i) => {
    fillGenerated(block, at + 1, len, rng.u32());
    entries.push({ bytes: [at + 1, len] });
    at += len + 1;
    entries.push({ string: randomString(rng, i % 3 === 0 ? Math.min(len, 20000) : Math.min(len, 4000), 'mixed') });
  });
  entries.forEach((e, i) => {
    e.seed32 = rng.u32();
    e.seed64 = pickSeed64(rng, i);
    e.secret = fillGenerated(new Uint8Array(136 + (i * 37) % 500), 0, 136 + (i * 37) % 500, rng.u32());
    e.secret192 = fillGenerated(new Uint8Array(192), 0, 192, rng.u32());
  });
  return { shared, entries };
}

async function mainThread() {
  const started = Date.now();
  const requested = Number.parseInt(process.env.XXH_STRESS_WORKERS || '0', 10);
  const workers = requested > 0 ? requested : Math.min(64, 4 * os.availableParallelism());
  const durationMs = Number.parseInt(process.env.XXH_STRESS_MS || '2500', 10);
  const { shared, entries } = buildEntries();
  const block = new Uint8Array(shared);

  // Every expected value, before any thread touches the add-on.
  const oracle = new Oracle(process.env.XXH_ORACLE);
  const answers = await Promise.all(entries.map((e) => oracle.query({
    bytes: e.bytes ? block.subarray(e.bytes[0], e.bytes[0] + e.bytes[1]) : Buffer.from(e.string, 'utf8'),
    seed32: e.seed32,
    seed64: effectiveSeed64(e.seed64),
    secret: e.secret,
    secret192: e.secret192,
  })));
  const oracleExit = await oracle.close();
  const want = answers.map((a) => WANT_FIELD.map((f) => BigInt(a[f])));

  const stats = {
    workers: 0, terminated: 0, terminatedMidWork: 0, calls: 0, results: 0, mismatches: 0, described: [], errors: [],
    exits: {}, mainThreadResults: 0, oracleExit,
  };
  const check = (tag, lo, hi, who) => {
    const entry = (tag & ~WRONG_TYPE) >>> 4;
    const op = tag & 15;
    const value = (hi << 64n) | lo;
    stats.results++;
    if ((tag & WRONG_TYPE) !== 0 || value !== want[entry][op]) {
      stats.mismatches++;
      if (stats.described.length < 20) {
        stats.described.push({ who, op: OPS[op], entry, wrongType: (tag & WRONG_TYPE) !== 0, got: `0x${value.toString(16)}`, want: `0x${want[entry][op].toString(16)}` });
      }
    }
  };

  // The main thread hashes too while the workers run, through its own
  // instance of the add-on.
  const m = require(ROOT);
  const mainRng = makeRng(0xa11n);
  const mainTimer = setInterval(() => {
    for (let k = 0; k < 200; k++) {
      const e = mainRng.int(0, entries.length - 1);
      const x = entries[e].bytes ? block.subarray(entries[e].bytes[0], entries[e].bytes[0] + entries[e].bytes[1]) : entries[e].string;
      const v3 = m.xxh3.xxh128(x, entries[e].seed64);
      check((e << 4) | 3, v3 & MASK64, v3 >> 64n, 'main thread');
      const v32 = m.xxh32(x, entries[e].seed32);
      check((e << 4) | (typeof v32 === 'number' ? 0 : WRONG_TYPE), BigInt(v32), 0n, 'main thread');
      stats.mainThreadResults += 2;
      stats.calls += 2;
    }
  }, 5);

  const workerEntries = entries.map((e) => ({ ...e }));
  const exits = [];
  const spawnWorker = (id, plan) => {
    stats.workers++;
    const w = new Worker(__filename, { workerData: { id, shared, entries: workerEntries, durationMs: plan.durationMs } });
    const label = `worker ${id}${id >= 1000 ? ' (a replacement)' : ''}${plan.kill ? ' (to be terminated)' : ''}`;
    w.on('message', (msg) => {
      if (msg.results) {
        const { tags, lo, hi } = msg.results;
        for (let i = 0; i < tags.length; i++) check(tags[i], lo[i], hi[i], label);
      } else if (msg.done) {
        stats.calls += msg.done.calls;
      } else if (msg.partialCalls) {
        stats.calls += msg.partialCalls;
      } else if (msg.error) {
        stats.errors.push({ who: label, error: msg.error });
      }
    });
    w.on('error', (err) => stats.errors.push({ who: label, error: String(err && err.stack ? err.stack : err) }));
    exits.push(new Promise((resolve) => {
      w.on('exit', (code) => {
        // terminate() exits with 1; a worker to be terminated that ran out
        // of time first exits with 0, which is no fault either.
        const ok = code === 0 || (plan.kill && code === 1);
        if (plan.kill && code === 1) stats.terminatedMidWork++;
        const key = `${plan.kill ? 'to be terminated' : 'ran its time'}, exit code ${code}`;
        stats.exits[key] = (stats.exits[key] || 0) + 1;
        if (!ok) stats.errors.push({ who: label, error: `exit code ${code}` });
        // Started before this exit counts as seen, so the wait covers it.
        if (plan.replace) spawnWorker(1000 + id, { durationMs: Math.floor(durationMs / 2) });
        resolve();
      });
    }));
    if (plan.kill) {
      const kill = () => {
        stats.terminated++;
        w.terminate();
      };
      if (plan.atOnline) w.once('online', kill);
      else setTimeout(kill, plan.afterMs);
    }
    return w;
  };

  const rng = makeRng(0x1a11n);
  for (let id = 0; id < workers; id++) {
    // Every fourth worker is terminated, the first of them as soon as it
    // starts, while it is still loading the add-on.
    const kill = id % 4 === 2;
    spawnWorker(id, {
      durationMs,
      kill,
      replace: kill,
      atOnline: id === 2,
      afterMs: rng.int(100, Math.max(150, durationMs - 300)),
    });
  }
  // Replacements join `exits` while earlier promises are awaited.
  for (let seen = 0; seen < exits.length; seen++) await exits[seen];
  clearInterval(mainTimer);
  stats.ms = Date.now() - started;
  stats.availableParallelism = os.availableParallelism();
  fs.writeSync(1, `${JSON.stringify(stats)}\n`);
}

function workerThread() {
  const m = require(ROOT);
  const { Xxh32, Xxh64 } = m;
  const { Xxh3 } = m.xxh3;
  const { id, shared, entries, durationMs } = workerData;
  const block = new Uint8Array(shared);
  const rng = makeRng(0x3000n, BigInt(id));
  const inputs = entries.map((e) => (e.bytes ? block.subarray(e.bytes[0], e.bytes[0] + e.bytes[1]) : e.string));

  let tags = new Uint32Array(BATCH);
  let lo = new BigUint64Array(BATCH);
  let hi = new BigUint64Array(BATCH);
  let n = 0;
  let calls = 0;
  let reported = 0;
  const flush = () => {
    if (n === 0) return;
    const results = { tags: tags.subarray(0, n), lo: lo.subarray(0, n), hi: hi.subarray(0, n) };
    parentPort.postMessage({ results }, [tags.buffer, lo.buffer, hi.buffer]);
    // A terminated worker's calls count up to its last batch.
    parentPort.postMessage({ partialCalls: calls - reported });
    reported = calls;
    tags = new Uint32Array(BATCH);
    lo = new BigUint64Array(BATCH);
    hi = new BigUint64Array(BATCH);
    n = 0;
  };
  const record = (entry, op, value, isNumber) => {
    const ok = isNumber ? typeof value === 'number' : typeof value === 'bigint';
    tags[n] = ((entry << 4) | op) + (ok ? 0 : WRONG_TYPE);
    const big = ok ? BigInt(value) : 0n;
    lo[n] = big & MASK64;
    hi[n] = big >> 64n;
    if (++n === BATCH) flush();
  };

  // Feeds `x` in random pieces: subarrays of bytes, slices of a string cut
  // between code points (a cut inside a surrogate pair changes the UTF-8).
  const feed = (h, x) => {
    const len = x.length;
    let at = 0;
    const big = len > 4096;
    while (at < len) {
      let end = Math.min(len, at + (big ? rng.int(0, len / 3 + 1) : rng.int(0, 300)));
      if (typeof x === 'string' && end < len && end > 0) {
        const a = x.charCodeAt(end - 1);
        const b = x.charCodeAt(end);
        if (a >= 0xd800 && a <= 0xdbff && b >= 0xdc00 && b <= 0xdfff) end++;
      }
      h.update(typeof x === 'string' ? x.slice(at, end) : x.subarray(at, end));
      calls++;
      at = end;
    }
  };

  // Hashers that live a while and are then dropped without a digest.
  const kept = [];
  const deadline = Date.now() + durationMs;
  try {
    while (Date.now() < deadline) {
      for (let k = 0; k < 32; k++) {
        const e = rng.int(0, entries.length - 1);
        const x = inputs[e];
        const en = entries[e];
        const op = rng.int(0, OPS.length - 1);
        calls++;
        switch (op) {
          case 0: record(e, 0, m.xxh32(x, en.seed32), true); break;
          case 1: record(e, 1, m.xxh64(x, en.seed64), false); break;
          case 2: record(e, 2, m.xxh3.xxh64(x, en.seed64), false); break;
          case 3: record(e, 3, m.xxh3.xxh128(x, en.seed64), false); break;
          case 4: record(e, 4, m.xxh3.xxh64WithSecret(x, en.secret), false); break;
          case 5: record(e, 5, m.xxh3.xxh128WithSecret(x, en.secret), false); break;
          default: {
            let h;
            if (op === 6) h = new Xxh32(en.seed32);
            else if (op === 7) h = new Xxh64(en.seed64);
            else if (op === 8) h = Xxh3.withSeed(en.seed64);
            else h = Xxh3.withSecret(en.secret192);
            if (rng.chance(0.3)) {
              // Throwaway input, then back to the entry's own seed.
              h.update(inputs[rng.int(0, inputs.length - 1)]);
              calls++;
              if (op === 6) h.reset(en.seed32);
              else if (op === 7) h.reset(en.seed64);
              else h.reset();
              calls++;
            }
            feed(h, x);
            record(e, op, h.digest(), op === 6);
            calls++;
          }
        }
        if (rng.chance(0.1)) {
          const d = rng.int(0, 3);
          const h = d === 0 ? new Xxh32(1) : d === 1 ? new Xxh64(2n) : d === 2 ? Xxh3.withSeed(3n) : Xxh3.withSecret(en.secret192);
          h.update(x);
          calls += 2;
          if (kept.length < 256) kept.push(h);
          else kept[rng.int(0, kept.length - 1)] = h;
        }
      }
    }
    flush();
    parentPort.postMessage({ done: { calls: calls - reported } });
  } catch (err) {
    parentPort.postMessage({ error: String(err && err.stack ? err.stack : err) });
  }
}

if (isMainThread) {
  mainThread().catch((err) => {
    fs.writeSync(2, `${err && err.stack ? err.stack : err}\n`);
    process.exit(1);
  });
} else {
  workerThread();
}
