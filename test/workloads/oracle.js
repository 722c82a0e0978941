'use strict';

// The client side of test/reference/oracle.c (its header comment has the
// wire format), plus the byte generator and seeded PRNG that the fuzz,
// stress and soak workloads share.

const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const MASK64 = (1n << 64n) - 1n;

// Builds test/reference/<name>.c into outDir; throws with the compiler's
// output, since a test without its reference has nothing to compare with.
// Where no compiler runs (Node for Windows under wine), XXH_REFERENCE_BIN
// names a folder of references built beforehand for this platform
// (<name>.exe), which is used instead.
function compileReference(name, outDir, libraries = []) {
  if (process.env.XXH_REFERENCE_BIN) {
    const built = path.join(process.env.XXH_REFERENCE_BIN, process.platform === 'win32' ? `${name}.exe` : name);
    if (!fs.existsSync(built)) throw new Error(`XXH_REFERENCE_BIN has no ${built}`);
    return built;
  }
  const source = path.join(ROOT, 'test', 'reference', `${name}.c`);
  const out = path.join(outDir, name);
  const r = spawnSync('cc', ['-O2', source, ...libraries, '-o', out], { encoding: 'utf8' });
  if (r.error) throw new Error(`cannot run cc: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`cc failed (status ${r.status}):\n${r.stderr}`);
  return out;
}

// The oracle, against the shared libxxhash.
const compileOracle = (outDir) => compileReference('oracle', outDir, ['-lxxhash']);

// What a 64-bit seed means to the add-on: the magnitude's lowest 64 bits.
function effectiveSeed64(seed) {
  if (seed === undefined || seed === null) return 0n;
  return (seed < 0n ? -seed : seed) & MASK64;
}

// xorshift32 (13, 17, 5), 4 little-endian bytes a step: the same bytes as the
// oracle's generate(), written into `out` from `at` on.
function fillGenerated(out, at, len, seed) {
  let x = Number(BigInt(seed) & 0xffffffffn) | 0;
  if (x === 0) x = 0x9e3779b9 | 0;
  const end = at + len;
  let i = at;
  while (i < end) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i++] = x & 0xff;
    if (i < end) out[i++] = (x >>> 8) & 0xff;
    if (i < end) out[i++] = (x >>> 16) & 0xff;
    if (i < end) out[i++] = (x >>> 24) & 0xff;
  }
  return out;
}

// One long-lived oracle process. Requests are answered in order, so a FIFO
// of resolvers pairs each answer with its request; callers may pipeline.
class Oracle {
  constructor(binary) {
    if (!binary) throw new Error('no oracle binary: XXH_ORACLE is set by the test file that builds it');
    this.proc = spawn(binary, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.waiting = [];
    this.pendingText = '';
    this.stderr = '';
    this.exited = null;
    this.proc.stdout.setEncoding('latin1');
    this.proc.stdout.on('data', (chunk) => this.onData(chunk));
    this.proc.stderr.on('data', (chunk) => { this.stderr += chunk; });
    this.proc.stdin.on('error', () => {}); // reported through 'exit' below
    this.proc.on('exit', (code, signal) => {
      this.exited = { code, signal };
      const err = new Error(`oracle exited (code ${code}, signal ${signal}): ${this.stderr.trim()}`);
      for (const w of this.waiting.splice(0)) w.reject(err);
    });
  }

  onData(chunk) {
    this.pendingText += chunk;
    let nl;
    while ((nl = this.pendingText.indexOf('\n')) >= 0) {
      const line = this.pendingText.slice(0, nl);
      this.pendingText = this.pendingText.slice(nl + 1);
      const w = this.waiting.shift();
      if (w) w.resolve(parseAnswer(line));
    }
  }

  // req: { bytes } (a Uint8Array) or { generated: { seed, len } }, plus
  // seed32 (number), seed64 (BigInt, already reduced), secret (Uint8Array,
  // optional), secret192 (Uint8Array of 192, optional).
  query(req) {
    if (this.exited) return Promise.reject(new Error(`oracle already exited: ${this.stderr.trim()}`));
    const header = Buffer.alloc(40);
    const len = req.bytes ? req.bytes.length : req.generated.len;
    header.writeUInt32LE(req.bytes ? 1 : 2, 0);
    header.writeUInt32LE(len, 4);
    header.writeUInt32LE(req.seed32 >>> 0, 8);
    header.writeUInt32LE(req.secret ? req.secret.length : 0, 12);
    header.writeBigUInt64LE(req.seed64 & MASK64, 16);
    header.writeBigUInt64LE(req.generated ? BigInt(req.generated.seed) & MASK64 : 0n, 24);
    header.writeUInt32LE(req.secret192 ? 1 : 0, 32);
    const parts = [header];
    if (req.bytes && req.bytes.length) parts.push(req.bytes);
    if (req.secret) parts.push(req.secret);
    if (req.secret192) {
      if (req.secret192.length !== 192) throw new Error('secret192 must be 192 bytes');
      parts.push(req.secret192);
    }
    const promise = new Promise((resolve, reject) => this.waiting.push({ resolve, reject }));
    for (const p of parts) this.proc.stdin.write(p);
    return promise;
  }

  close() {
    return new Promise((resolve) => {
      if (this.exited) return resolve(this.exited);
      this.proc.once('exit', (code, signal) => resolve({ code, signal }));
      this.proc.stdin.end(Buffer.alloc(40)); // kind 0: quit
    });
  }
}

function parseAnswer(line) {
  const f = line.trim().split(' ');
  if (f.length !== 16) throw new Error(`malformed oracle line: ${line}`);
  const big = (s) => (s === '-' ? null : BigInt(`0x${s}`));
  const u128 = (hi, lo) => (hi === '-' ? null : (BigInt(`0x${hi}`) << 64n) | BigInt(`0x${lo}`));
  return {
    xxh32: Number.parseInt(f[0], 16),
    xxh64: big(f[1]),
    xxh3_64: big(f[2]),
    xxh3_128: u128(f[3], f[4]),
    xxh3_64_secret: big(f[5]),
    xxh3_128_secret: u128(f[6], f[7]),
    stream32: Number.parseInt(f[8], 16),
    stream64: big(f[9]),
    stream3_seed: big(f[10]),
    stream3_secret192: big(f[11]),
    stream128_seed: u128(f[12], f[13]),
    stream128_secret192: u128(f[14], f[15]),
  };
}

// sfc32: small, fast, and good enough to pick fuzz cases; seeded through
// splitmix32 so that nearby seeds give unrelated streams.
function makeRng(...seedWords) {
  let s = 0x6a09e667 | 0;
  const mix = () => {
    s = (s + 0x9e3779b9) | 0;
    let z = s;
    z = Math.imul(z ^ (z >>> 16), 0x85ebca6b);
    z = Math.imul(z ^ (z >>> 13), 0xc2b2ae35);
    return (z ^ (z >>> 16)) >>> 0;
  };
  // Each word is folded in through the mixer, in order: a plain XOR of the
  // words would make (seed, case) and (seed ^ k, case ^ k) the same stream.
  for (const w of seedWords) {
    const big = BigInt.asUintN(64, BigInt(w));
    s ^= Number(big & 0xffffffffn);
    s = mix() | 0;
    s ^= Number(big >> 32n);
    s = mix() | 0;
  }
  let a = mix(), b = mix(), c = mix(), d = mix();
  const u32 = () => {
    const t = (((a + b) | 0) + d) | 0;
    d = (d + 1) | 0;
    a = b ^ (b >>> 9);
    b = (c + (c << 3)) | 0;
    c = (c << 21) | (c >>> 11);
    c = (c + t) | 0;
    return t >>> 0;
  };
  for (let i = 0; i < 12; i++) u32();
  const rng = {
    u32,
    // Uniform integer in [lo, hi], both ends included.
    int: (lo, hi) => lo + Math.floor((u32() / 4294967296) * (hi - lo + 1)),
    chance: (p) => u32() / 4294967296 < p,
    pick: (list) => list[Math.floor((u32() / 4294967296) * list.length)],
    // A key of `weights` ({ name: weight }), with probability by weight.
    weighted: (weights) => rng.chooser(weights)(),
    // The same as a function, for a draw repeated in a hot loop.
    chooser: (weights) => {
      const keys = Object.keys(weights);
      const ends = [];
      let total = 0;
      for (const k of keys) ends.push((total += weights[k]));
      return () => {
        const x = (u32() / 4294967296) * total;
        for (let i = 0; i < ends.length; i++) if (x < ends[i]) return keys[i];
        return keys[keys.length - 1];
      };
    },
    u64: () => (BigInt(u32()) << 32n) | BigInt(u32()),
    bigBits: (bits) => {
      let v = 0n;
      for (let i = 0; i < bits; i += 32) v = (v << 32n) | BigInt(u32());
      return v & ((1n << BigInt(bits)) - 1n);
    },
    bytes: (n) => {
      const out = new Uint8Array(n);
      for (let i = 0; i < n; i += 4) {
        const v = u32();
        out[i] = v;
        if (i + 1 < n) out[i + 1] = v >>> 8;
        if (i + 2 < n) out[i + 2] = v >>> 16;
        if (i + 3 < n) out[i + 3] = v >>> 24;
      }
      return out;
    },
  };
  return rng;
}

// For a test file: the oracle compiled into a temporary folder before its
// tests run and removed after. Returns a getter for the oracle's path.
function oracleForTests(prefix) {
  const { before, after } = require('node:test');
  let tmp;
  let file;
  before(() => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    file = compileOracle(tmp);
  });
  after(() => {
    if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
  });
  return () => file;
}

module.exports = {
  ROOT, MASK64, compileReference, compileOracle, effectiveSeed64, fillGenerated, Oracle, makeRng, oracleForTests,
};
