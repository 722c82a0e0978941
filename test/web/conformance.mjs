// Every value of test/fixtures/vectors.json through the whole API, wherever
// the module runs: a browser page, a bundle, workerd, Deno, Bun, Node. It
// uses only what every one of those has (no Buffer, no node: modules, no
// process), and writes its own hex and base64 from the fixture's numbers.
//
//   run({ main, extra, fixture })  resolves with { checked, mismatches }, one
//     mismatch per failing row: { row: 'length 241 xxh3_64[1]', got, want },
//     values as text (what a page or a child can hand back as JSON)
//
// The byte formulas are refgen.c's, as test/helpers/vectors.js has them.

import { sameValue, show } from './show.mjs';

const inputByte = (i) => (Math.imul(i, 0x9e3779b1) + 7) >>> 24;
const secretByte = (j, size) => (Math.imul(j, 0x85ebca77) + Math.imul(size, 0xc2b2ae3d)) >>> 24;

function secretBytes(size) {
  const out = new Uint8Array(size);
  for (let j = 0; j < size; j++) out[j] = secretByte(j, size);
  return out;
}

const fromHex = (hex) => Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
const hexOf = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
function base64Of(bytes) {
  let out = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    const left = bytes.length - i;
    out += B64[n >> 18] + B64[(n >> 12) & 63] + (left > 1 ? B64[(n >> 6) & 63] : '=') + (left > 2 ? B64[n & 63] : '=');
  }
  return out;
}
const base64urlOf = (bytes) => base64Of(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

// The JavaScript string each string case holds the UTF-8 encoding of (lone
// surrogates encode as U+FFFD), as test/oneshot.test.js pairs them.
const STRINGS = {
  empty: '', ascii: 'abc', 'nul-inside': 'a\u0000b', 'e-acute': '\u00e9', cjk: '\u4e2d\u6587', astral: '\u{1F600}',
  'lone-high': '\uD800', 'lone-low-inside': 'a\uDC00b', 'reversed-pair': '\uDE00\uD83D', 'high-then-pair': '\uD83D\uD83D\uDE00',
  'long-ascii': 'xxhash'.repeat(20000), 'long-2-byte': '\u00e9'.repeat(70000), 'long-astral': '\u{1F600}'.repeat(30000),
};

// Bit widths and the fixture key of each algorithm of extra's hash().
const ALGOS = [
  { name: 'xxh32', key: 'xxh32', bits: 32 },
  { name: 'xxh64', key: 'xxh64', bits: 64 },
  { name: 'xxh3', key: 'xxh3_64', bits: 64, secretKey: 'xxh3_64_secret' },
  { name: 'xxh128', key: 'xxh3_128', bits: 128, secretKey: 'xxh3_128_secret' },
];

function canonical(value, bits) {
  const out = new Uint8Array(bits / 8);
  let v = BigInt(value);
  for (let i = out.length - 1; i >= 0; i--, v >>= 8n) out[i] = Number(v & 0xffn);
  return out;
}

const hexWant = (value, bits) => BigInt(value).toString(16).padStart(bits / 4, '0');

// Lengths whose streams, crypto-style hashers and saved states are checked:
// each of XXH3's paths and their edges, and the long inputs.
const SOME_LENGTHS = [0, 1, 3, 4, 8, 9, 16, 17, 128, 129, 136, 240, 241, 255, 256, 1024, 1025, 4096, 65539, 1048576];

function checker() {
  const mismatches = [];
  let checked = 0;
  let more = 0;
  const record = (row, got, want) => {
    if (mismatches.length < 100) mismatches.push({ row, got: show(got), want: show(want) });
    else more++;
  };
  return {
    same(row, got, want) {
      checked++;
      if (!sameValue(got, want)) record(row, got, want);
    },
    // A call that may throw: its throw is the row's `got`.
    call(row, fn, want) {
      let got;
      try {
        got = fn();
      } catch (error) {
        got = { threw: error };
      }
      this.same(row, got, want);
    },
    async callAsync(row, fn, want) {
      let got;
      try {
        got = await fn();
      } catch (error) {
        got = { threw: error };
      }
      this.same(row, got, want);
    },
    result() {
      if (more > 0) mismatches.push({ row: `… and ${more} more mismatches`, got: '', want: '' });
      return { checked, mismatches };
    },
  };
}

// Each fixture case as { name, inputs, bytes, want }: a length case's input
// bytes (a view into a longer buffer, as a caller's slice is), a string case
// as its string and as its bytes.
function casesOf(fixture) {
  const longest = Math.max(...fixture.lengths.map((e) => e.len));
  const all = new Uint8Array(longest);
  for (let i = 0; i < longest; i++) all[i] = inputByte(i);
  const parse = (e) => ({
    xxh32: e.xxh32.map(Number), xxh64: e.xxh64.map(BigInt), xxh3_64: e.xxh3_64.map(BigInt), xxh3_128: e.xxh3_128.map(BigInt),
    xxh3_64_secret: e.xxh3_64_secret.map(BigInt), xxh3_128_secret: e.xxh3_128_secret.map(BigInt),
  });
  return [
    ...fixture.lengths.map((e) => ({ name: `length ${e.len}`, len: e.len, inputs: [all.subarray(0, e.len)], bytes: all.subarray(0, e.len), want: parse(e) })),
    ...fixture.strings.map((e) => {
      const bytes = fromHex(e.unitHex.repeat(e.repeat));
      return { name: `string ${e.name}`, text: STRINGS[e.name], inputs: [STRINGS[e.name], bytes], bytes, want: parse(e) };
    }),
  ];
}

// The pieces a stream is fed in: sizes 1 to 300, cycled, then the rest.
function* pieces(bytes) {
  for (let at = 0, size = 1; at < bytes.length; at += size, size = (size * 7) % 300 + 1) yield bytes.subarray(at, at + size);
}

export async function run({ main, extra, fixture }) {
  const c = checker();
  const seeds32 = fixture.seeds.xxh32.map(Number);
  const seeds64 = fixture.seeds.xxh64.map(BigInt);
  const secrets = fixture.secretSizes.map(secretBytes);
  const secret192 = secrets[fixture.secretSizes.indexOf(192)];
  const at192 = fixture.secretSizes.indexOf(192);
  const cases = casesOf(fixture);
  const seedsOf = (algo) => (algo.bits === 32 ? seeds32 : seeds64);
  const encoder = new TextEncoder();

  for (const k of cases) {
    if (k.text !== undefined) c.same(`${k.name}: the table's string is its bytes`, hexOf(encoder.encode(k.text)), hexOf(k.bytes));
    const { want } = k;
    // One-shot, every seed and secret; strings as their UTF-8.
    for (const [form, input] of k.inputs.map((input) => [typeof input === 'string' ? ' (string)' : '', input])) {
      const row = (key, i) => `${k.name} ${key}[${i}]${form}`;
      seeds32.forEach((s, i) => c.call(row('xxh32', i), () => main.xxh32(input, s), want.xxh32[i]));
      seeds64.forEach((s, i) => {
        c.call(row('xxh64', i), () => main.xxh64(input, s), want.xxh64[i]);
        c.call(row('xxh3_64', i), () => main.xxh3.xxh64(input, s), want.xxh3_64[i]);
        c.call(row('xxh3_128', i), () => main.xxh3.xxh128(input, s), want.xxh3_128[i]);
      });
      secrets.forEach((secret, i) => {
        c.call(row('xxh3_64_secret', i), () => main.xxh3.xxh64WithSecret(input, secret), want.xxh3_64_secret[i]);
        c.call(row('xxh3_128_secret', i), () => main.xxh3.xxh128WithSecret(input, secret), want.xxh3_128_secret[i]);
      });
      // extra's hash() in each output form, with each seed and the 192-byte secret.
      for (const algo of ALGOS) {
        const options = seedsOf(algo).map((seed, i) => [`seed[${i}]`, { seed }, want[algo.key][i]]);
        if (algo.secretKey) options.push([`secret[${at192}]`, { secret: secret192 }, want[algo.secretKey][at192]]);
        for (const [which, option, value] of options) {
          const bytes = canonical(value, algo.bits);
          const forms = [[undefined, value], ['hex', hexWant(value, algo.bits)], ['base64', base64Of(bytes)],
            ['base64url', base64urlOf(bytes)], ['buffer', bytes]];
          for (const [encoding, expect] of forms) {
            c.call(`${k.name} hash ${algo.name} ${which} ${encoding || 'value'}${form}`,
              () => extra.hash(input, algo.name, encoding === undefined ? option : { ...option, encoding }), expect);
          }
        }
      }
    }
    // The canonical forms of the fixture's own values.
    for (const algo of ALGOS) {
      const value = want[algo.key][1];
      c.call(`${k.name} toHex ${algo.name}`, () => extra.toHex(value, algo.bits), hexWant(value, algo.bits));
      c.call(`${k.name} toBuffer ${algo.name}`, () => extra.toBuffer(value, algo.bits), canonical(value, algo.bits));
    }
  }

  const chosen = cases.filter((k) => k.len === undefined || SOME_LENGTHS.includes(k.len));
  for (const k of chosen) {
    const { want, bytes } = k;
    // Streaming classes, fed in pieces.
    const streams = [
      ['Xxh32', () => new main.Xxh32(seeds32[1]), want.xxh32[1]],
      ['Xxh64', () => new main.Xxh64(seeds64[1]), want.xxh64[1]],
      ['Xxh3.withSeed', () => main.xxh3.Xxh3.withSeed(seeds64[3]), want.xxh3_64[3]],
      ['Xxh3.withSecret', () => main.xxh3.Xxh3.withSecret(secret192), want.xxh3_64_secret[at192]],
      ['Xxh128.withSeed', () => extra.Xxh128.withSeed(seeds64[2]), want.xxh3_128[2]],
      ['Xxh128.withSecret', () => extra.Xxh128.withSecret(secret192), want.xxh3_128_secret[at192]],
    ];
    for (const [name, make, value] of streams) {
      c.call(`${k.name} ${name} streamed`, () => {
        const h = make();
        for (const piece of pieces(bytes)) h.update(piece);
        return h.digest();
      }, value);
    }
    // Crypto-style hashers: whole, in halves through copy(), through a saved state.
    const half = bytes.length >> 1;
    for (const algo of ALGOS) {
      const options = [['seed[1]', { seed: seedsOf(algo)[1] }, want[algo.key][1]]];
      if (algo.secretKey) options.push([`secret[${at192}]`, { secret: secret192 }, want[algo.secretKey][at192]]);
      for (const [which, option, value] of options) {
        const hex = hexWant(value, algo.bits);
        const row = `${k.name} createHash ${algo.name} ${which}`;
        c.call(`${row} hex`, () => extra.createHash(algo.name, option).update(bytes.subarray(0, half)).update(bytes.subarray(half)).digest('hex'), hex);
        c.call(`${row} bytes`, () => extra.createHash(algo.name, option).update(bytes).digest(), canonical(value, algo.bits));
        if (k.text !== undefined) c.call(`${row} string`, () => extra.createHash(algo.name, option).update(k.text).digest('hex'), hex);
        if (bytes.length <= 65539) {
          c.call(`${row} hex input`, () => extra.createHash(algo.name, option).update(hexOf(bytes), 'hex').digest('base64'), base64Of(canonical(value, algo.bits)));
          c.call(`${row} base64 input`, () => extra.createHash(algo.name, option).update(base64Of(bytes), 'base64').digest('base64url'), base64urlOf(canonical(value, algo.bits)));
        }
        c.call(`${row} copy()`, () => {
          const h = extra.createHash(algo.name, option).update(bytes.subarray(0, half));
          const copy = h.copy();
          return [h.update(bytes.subarray(half)).digest('hex'), copy.update(bytes.subarray(half)).digest('hex')];
        }, [hex, hex]);
        c.call(`${row} save() and restore()`, () => {
          const saved = extra.createHash(algo.name, option).update(bytes.subarray(0, half)).save();
          const restored = option.secret ? extra.restore(saved, { secret: secret192 }) : extra.restore(saved);
          return restored.update(bytes.subarray(half)).digest('hex');
        }, hex);
      }
    }
    // A web ReadableStream, an async generator and a Blob.
    const readable = () => {
      const all = [...pieces(bytes)];
      return new ReadableStream({
        pull(controller) {
          if (all.length === 0) controller.close();
          else controller.enqueue(all.shift().slice());
        },
      });
    };
    const sources = [
      ['xxh32', { seed: seeds32[2] }, want.xxh32[2]],
      ['xxh64', { seed: seeds64[4] }, want.xxh64[4]],
      ['xxh3', { secret: secret192 }, want.xxh3_64_secret[at192]],
      ['xxh128', { seed: seeds64[3] }, want.xxh3_128[3]],
    ];
    for (const [algo, option, value] of sources) {
      await c.callAsync(`${k.name} hashStream ${algo} ReadableStream`, () => extra.hashStream(readable(), algo, option), value);
      await c.callAsync(`${k.name} hashStream ${algo} async generator`, () => extra.hashStream((async function* gen() {
        yield* pieces(bytes);
      })(), algo, option), value);
      await c.callAsync(`${k.name} hashBlob ${algo}`, () => extra.hashBlob(new Blob([bytes.subarray(0, 5), bytes.subarray(5)]), algo, option), value);
    }
    // Strings as UTF-8, split at code points (never inside a pair).
    if (k.text !== undefined) {
      const texts = Array.from(k.text).reduce((all, ch, i) => {
        if (i % 997 === 0) all.push('');
        all[all.length - 1] += ch;
        return all;
      }, []);
      await c.callAsync(`${k.name} hashStream xxh64 of strings`, () => extra.hashStream(new ReadableStream({
        start(controller) {
          for (const piece of texts) controller.enqueue(piece);
          controller.close();
        },
      }), 'xxh64', { seed: seeds64[1] }), want.xxh64[1]);
    }
  }
  return c.result();
}
