// The module under another JavaScript runtime's Node-API (Bun, Deno), and
// under Node as the reference: tools/dev/test-bun-deno.js runs this file with
// each runtime's own test runner (node --test, bun test, deno test), in a
// user's project that depends on the package (XXH_USER_PROJECT; see
// test/runtimes/user/), so that the package loads by its name, as a user
// loads it. No child processes (but mkfifo, to make a FIFO): the cases run
// in this process and its workers, since the runtimes start children
// differently.
//
// The cases are those where a runtime's Node-API implementation could
// depart from Node's: every fixture vector one-shot and streamed (typed
// array and string reads, BigInt in and out), seeds and secrets, the errors
// with their codes, constructors called without `new`, foreign receivers,
// finalizers, the module loading in worker threads, and the file functions
// over the runtime's fs, timers and sockets (every kind of file, aborts, no
// descriptor left open). Expected hashes are libxxhash's
// (test/fixtures/vectors.json).

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { Worker } from 'node:worker_threads';

const require = createRequire(import.meta.url);
const HERE = path.dirname(fileURLToPath(import.meta.url));
const VECTORS = path.join(HERE, '..', 'helpers', 'vectors.js');
const v = require(VECTORS);
const { INDEX, MODULE_KEYS, XXH3_KEYS, valueOf } = require('../helpers/exports.js');
const { INPUT_BYTES_FIRST, INPUT_STRING_FIRST } = require('../helpers/messages.js');

const PROJECT = process.env.XXH_USER_PROJECT;
if (!PROJECT) throw new Error('XXH_USER_PROJECT is not set: tools/dev/test-bun-deno.js sets it');
const { m, x, esm, esmExtra } = await import(pathToFileURL(path.join(PROJECT, 'entry.mjs')).href);
const { Xxh128 } = x;

const RUNTIME = typeof Bun !== 'undefined' ? 'bun' : typeof Deno !== 'undefined' ? 'deno' : 'node';

const SECRETS = v.secretSizes.map((size) => v.secretBytes(size));
const SECRET192 = SECRETS[v.secretSizes.indexOf(192)];
const LENGTHS = v.fixture.lengths.map((e) => e.len);

// What a call threw, in the terms the module's errors are compared in.
function thrown(fn) {
  try {
    return { returned: String(fn()) };
  } catch (e) {
    return { ctor: e?.constructor?.name, code: e?.code, message: e?.message };
  }
}
const moduleError = (code, message) => ({ ctor: 'Error', code, message });
const ILLEGAL = { ctor: 'TypeError', code: undefined, message: 'Illegal invocation' };

describe(`loading (${RUNTIME} ${process.versions.bun || process.versions.deno || process.versions.node})`, () => {
  it('require() gives the export shape, keys in order', () => {
    assert.deepEqual(Object.keys(m), MODULE_KEYS);
    assert.deepEqual(Object.keys(m.xxh3), XXH3_KEYS);
    for (const { name, kind } of INDEX) assert.equal(typeof valueOf(m, name), kind === 'namespace' ? 'object' : 'function', name);
    assert.equal(typeof Xxh128, 'function');
  });

  it('import gives the very functions and classes require() gives', () => {
    for (const key of MODULE_KEYS) assert.equal(esm[key], m[key], key);
    assert.equal(esm.default, m);
    assert.equal(esmExtra.Xxh128, Xxh128);
    assert.equal(esmExtra.default, x);
  });
});

describe('one-shot functions against libxxhash', () => {
  it(`every fixture length (0 to ${LENGTHS[LENGTHS.length - 1]}), seed and secret size`, () => {
    for (const len of LENGTHS) {
      assert.deepStrictEqual(v.hashAll(m, v.inputBytes(len), SECRETS), v.lengthCase(len), `length ${len}`);
    }
  });

  it('views at offsets 1 to 16 hash only their window; a Buffer hashes as its bytes', () => {
    for (const len of [17, 241, 1025]) {
      const want = v.lengthCase(len);
      for (let offset = 1; offset <= 16; offset++) {
        const backing = new Uint8Array(offset + len + 16).fill(0xa5);
        backing.set(v.inputBytes(len), offset);
        assert.deepStrictEqual(v.hashAll(m, backing.subarray(offset, offset + len), SECRETS), want, `${len} at ${offset}`);
      }
      assert.deepStrictEqual(v.hashAll(m, Buffer.from(v.inputBytes(len)), SECRETS), want, `Buffer of ${len}`);
    }
  });

  it('strings hash as their UTF-8 bytes, short and long', () => {
    for (const entry of v.fixture.strings) {
      const { bytes, ...want } = v.stringCase(entry.name);
      const text = Buffer.from(bytes).toString('utf8');
      assert.deepStrictEqual(v.hashAll(m, text, SECRETS), want, entry.name);
    }
  });

  it('lone surrogates hash as U+FFFD', () => {
    assert.equal(m.xxh3.xxh64('a\ud800b'), m.xxh3.xxh64('a\ufffdb'));
    assert.equal(m.xxh32('\udc00'), m.xxh32('\ufffd'));
  });
});

describe('streams against libxxhash', () => {
  for (const sizes of [[1], [15, 17], [63, 64, 65], [255, 256, 257], [1000, 24, 1023]]) {
    it(`in pieces of ${sizes.join(', ')} bytes, every fixture length up to 4096`, () => {
      for (const len of LENGTHS.filter((n) => n <= 4096)) {
        assert.deepStrictEqual(v.streamAll(m, Xxh128, v.inputBytes(len), sizes), v.streamWant(len), `length ${len}`);
      }
    });
  }

  it('the long fixture lengths, in one update and in irregular pieces', () => {
    for (const len of LENGTHS.filter((n) => n > 4096)) {
      for (const sizes of [[len], [1, 3, 64, 255, 1000, 4093, 65537, 7]]) {
        assert.deepStrictEqual(v.streamAll(m, Xxh128, v.inputBytes(len), sizes), v.streamWant(len), `length ${len}, ${sizes}`);
      }
    }
  });

  it('strings streamed, and reset() starting over with the same seed or secret', () => {
    const { bytes, ...want } = v.stringCase('long-astral');
    const text = Buffer.from(bytes).toString('utf8');
    const h = new m.Xxh64(v.seeds64[1]);
    for (let at = 0; at < text.length; at += 1000) h.update(text.slice(at, at + 1000));
    assert.equal(h.digest(), want.xxh64[1]);
    const c = v.lengthCase(1025);
    for (const [make, field] of [[() => m.xxh3.Xxh3.withSeed(v.seeds64[4]), c.xxh3_64[4]],
      [() => Xxh128.withSecret(SECRET192), c.xxh3_128_secret[v.secretSizes.indexOf(192)]]]) {
      const s = make().update('something else');
      s.reset();
      assert.equal(s.update(v.inputBytes(1025)).digest(), field);
    }
    const r = new m.Xxh32(5).update('abc');
    assert.equal(r.reset(v.seeds32[2]), undefined);
    assert.equal(r.update(v.inputBytes(1025)).digest(), c.xxh32[2]);
  });
});

describe('seeds', () => {
  const bytes = v.inputBytes(1025);
  const c = v.lengthCase(1025);

  // napi_get_value_uint32 is ToUint32: truncation, then modulo 2^32.
  it('32-bit seeds: numbers convert as ToUint32 does, in xxh32, new Xxh32 and reset', () => {
    const SAME = [[-1, 3], [2 ** 32 - 1, 3], [1.9, 1], [2 ** 32 + 1, 1], [-(2 ** 32) + 1, 1], [-0, 0], [NaN, 0],
      [Infinity, 0], [-Infinity, 0], [2 ** 53, 0], [0x9e3779b1 + 2 ** 33, 2]];
    for (const [seed, at] of SAME) {
      assert.equal(m.xxh32(bytes, seed), c.xxh32[at], `xxh32 seed ${seed}`);
      assert.equal(new m.Xxh32(seed).update(bytes).digest(), c.xxh32[at], `Xxh32 seed ${seed}`);
      const h = new m.Xxh32(9);
      h.reset(seed);
      assert.equal(h.update(bytes).digest(), c.xxh32[at], `reset(${seed})`);
    }
  });

  it('64-bit seeds: a BigInt\'s magnitude modulo 2^64', () => {
    const SAME = [[2n ** 64n + 1n, 1], [-1n, 1], [2n ** 64n - 1n, 3], [-(2n ** 63n), 2], [2n ** 200n, 0],
      [0x123456789abcdefn + 5n * 2n ** 64n, 4]];
    for (const [seed, at] of SAME) {
      assert.equal(m.xxh64(bytes, seed), c.xxh64[at], `xxh64 ${seed}`);
      assert.equal(m.xxh3.xxh64(bytes, seed), c.xxh3_64[at], `xxh3.xxh64 ${seed}`);
      assert.equal(m.xxh3.xxh128(bytes, seed), c.xxh3_128[at], `xxh3.xxh128 ${seed}`);
      assert.equal(new m.Xxh64(seed).update(bytes).digest(), c.xxh64[at], `Xxh64 ${seed}`);
      assert.equal(m.xxh3.Xxh3.withSeed(seed).update(bytes).digest(), c.xxh3_64[at], `Xxh3 ${seed}`);
      assert.equal(Xxh128.withSeed(seed).update(bytes).digest(), c.xxh3_128[at], `Xxh128 ${seed}`);
    }
  });

  it('undefined and null are seed 0', () => {
    for (const seed of [undefined, null]) {
      assert.equal(m.xxh32(bytes, seed), c.xxh32[0]);
      assert.equal(m.xxh64(bytes, seed), c.xxh64[0]);
      assert.equal(new m.Xxh32(seed).update(bytes).digest(), c.xxh32[0]);
      assert.equal(m.xxh3.Xxh3.withSeed(seed).update(bytes).digest(), c.xxh3_64[0]);
    }
  });

  // Deno's napi_get_value_uint32 converts any value (running valueOf, and
  // throwing for a BigInt); the module asks the type first there.
  const NOT_NUMBERS = [['String', '1'], ['String', ''], ['BigInt', 1n], ['Boolean', true], ['Object', {}], ['Object', [1]],
    ['Object', new Number(1)], ['Symbol', Symbol('s')], ['Function', () => 1]];
  it('a 32-bit seed that is not a number is refused with NumberExpected, and never converted', () => {
    for (const [type, seed] of NOT_NUMBERS) {
      const want = moduleError('NumberExpected', `Failed to convert napi value ${type} into \`uint32\``);
      assert.deepEqual(thrown(() => m.xxh32('abc', seed)), want, `xxh32 seed ${String(seed)}`);
      assert.deepEqual(thrown(() => new m.Xxh32(seed)), want, `new Xxh32(${String(seed)})`);
      const h = new m.Xxh32(1).update('abc');
      assert.deepEqual(thrown(() => h.reset(seed)), want, `reset(${String(seed)})`);
      assert.equal(h.update('def').digest(), m.xxh32('abcdef', 1), 'a refused reset leaves the stream alone');
    }
    let converted = 0;
    const counting = { valueOf() { converted++; return 1; }, [Symbol.toPrimitive]() { converted++; return 1; } };
    assert.equal(thrown(() => m.xxh32('abc', counting)).code, 'NumberExpected');
    assert.equal(thrown(() => new m.Xxh32(counting)).code, 'NumberExpected');
    assert.equal(converted, 0);
  });

  it('a 64-bit seed that is not a BigInt is refused with BigintExpected', () => {
    for (const seed of [1, 0, '1', true, {}, Symbol('s'), Object(1n)]) {
      const want = moduleError('BigintExpected', '');
      for (const [name, call] of [['xxh64', () => m.xxh64('abc', seed)], ['xxh3.xxh64', () => m.xxh3.xxh64('abc', seed)],
        ['xxh3.xxh128', () => m.xxh3.xxh128('abc', seed)], ['new Xxh64', () => new m.Xxh64(seed)],
        ['Xxh3.withSeed', () => m.xxh3.Xxh3.withSeed(seed)], ['Xxh128.withSeed', () => Xxh128.withSeed(seed)]]) {
        assert.deepEqual(thrown(call), want, `${name}(${String(seed)})`);
      }
    }
  });
});

describe('secrets', () => {
  it('a one-shot secret must be a Uint8Array of at least 136 bytes', () => {
    for (const fn of [m.xxh3.xxh64WithSecret, m.xxh3.xxh128WithSecret]) {
      assert.deepEqual(thrown(() => fn('abc', new Uint8Array(135))),
        moduleError('InvalidArg', 'Secret must be at least 136 bytes, got 135'));
      assert.deepEqual(thrown(() => fn('abc')), moduleError('InvalidArg', 'Get TypedArray info failed'));
      for (const bad of [new Uint16Array(200), 'k'.repeat(200), new ArrayBuffer(200), [1, 2, 3]]) {
        assert.equal(thrown(() => fn('abc', bad)).code, 'InvalidArg', String(bad));
      }
    }
  });

  it('a streaming secret must be exactly 192 bytes, and is copied', () => {
    for (const cls of [m.xxh3.Xxh3, Xxh128]) {
      for (const size of [136, 191, 193]) {
        assert.deepEqual(thrown(() => cls.withSecret(new Uint8Array(size))),
          moduleError('InvalidArg', `Secret must be exactly 192 bytes, got ${size}`));
      }
    }
    const secret = SECRET192.slice();
    const h = m.xxh3.Xxh3.withSecret(secret);
    secret.fill(0);
    assert.equal(h.update(v.inputBytes(1025)).digest(), v.lengthCase(1025).xxh3_64_secret[v.secretSizes.indexOf(192)]);
  });
});

describe('errors', () => {
  it('an input that is neither a Uint8Array nor a string', () => {
    for (const input of [42, undefined, null, {}, [1], new Int8Array(4), new Uint16Array(4), new ArrayBuffer(4), 1n, true]) {
      for (const fn of [m.xxh32, m.xxh64, m.xxh3.xxh64]) {
        assert.deepEqual(thrown(() => fn(input)), moduleError('InvalidArg', INPUT_BYTES_FIRST), `${fn.name}(${String(input)})`);
      }
      assert.deepEqual(thrown(() => m.xxh3.xxh128(input)), moduleError('InvalidArg', INPUT_STRING_FIRST));
      assert.deepEqual(thrown(() => new m.Xxh64().update(input)), moduleError('InvalidArg', INPUT_STRING_FIRST));
    }
  });

  it('classes with factories only cannot be constructed', () => {
    for (const cls of [m.xxh3.Xxh3, Xxh128]) {
      assert.deepEqual(thrown(() => new cls()), moduleError(undefined, 'Class contains no `constructor`, can not new it!'));
    }
  });

  it('a factory called on something that is no class cannot make an instance', () => {
    for (const receiver of [{}, 42, undefined, m]) {
      assert.deepEqual(thrown(() => m.xxh3.Xxh3.withSeed.call(receiver, 1n)),
        moduleError('InvalidArg', 'Failed to create instance of class `withSeed`'));
    }
  });
});

// Deno's napi_get_new_target is set on a plain call as well (to undefined);
// the module checks there that it is a function.
describe('constructors without new', () => {
  for (const [name, seed] of [['Xxh32', 5], ['Xxh64', 5n]]) {
    const refused = moduleError('InvalidArg', `Class constructor ${name} cannot be invoked without 'new'`);
    it(`${name}() is refused and attaches nothing to the exports object or globalThis`, () => {
      const cls = m[name];
      const loose = cls;
      const obj = {};
      const globalKeys = Reflect.ownKeys(globalThis).length;
      assert.deepEqual(thrown(() => cls(seed)), refused);
      assert.deepEqual(thrown(() => m[name](seed)), refused);
      assert.deepEqual(thrown(() => loose(seed)), refused);
      assert.deepEqual(thrown(() => cls.call(undefined, seed)), refused);
      assert.deepEqual(thrown(() => cls.call(m, seed)), refused);
      assert.deepEqual(thrown(() => cls.call(globalThis, seed)), refused);
      assert.deepEqual(thrown(() => cls.call(obj, seed)), refused);
      assert.deepEqual(Object.keys(m), MODULE_KEYS);
      assert.equal(Reflect.ownKeys(globalThis).length, globalKeys);
      // No state went onto them: a method refuses each as it refuses any
      // object without one.
      for (const target of [m, globalThis, obj]) {
        assert.deepEqual(thrown(() => cls.prototype.digest.call(target)), ILLEGAL);
      }
    });

    it(`${name}: new, a subclass and Reflect.construct make working hashers`, () => {
      const want = m[name.toLowerCase()]('abc', seed);
      assert.equal(new m[name](seed).update('abc').digest(), want);
      class Sub extends m[name] {}
      assert.equal(new Sub(seed).update('abc').digest(), want);
      const bare = Reflect.construct(m[name], [seed], Object);
      assert.equal(Object.getPrototypeOf(bare), Object.prototype);
      assert.equal(m[name].prototype.digest.call(m[name].prototype.update.call(bare, 'abc')), want);
    });
  }
});

// Node's V8 refuses a method's receiver that its class did not make before
// the method runs; Bun and Deno run the method, and the module refuses the
// receiver there with the same TypeError.
describe('methods on foreign receivers', () => {
  const CLASSES = { Xxh32: m.Xxh32, Xxh64: m.Xxh64, Xxh3: m.xxh3.Xxh3, Xxh128 };
  const RECEIVERS = {
    'an Xxh32': () => new m.Xxh32(), 'an Xxh64': () => new m.Xxh64(), 'an Xxh3': () => m.xxh3.Xxh3.withSeed(1n),
    'an Xxh128': () => Xxh128.withSeed(1n), 'a plain object': () => ({}), undefined: () => undefined, null: () => null,
    'a number': () => 42, 'the exports object': () => m, 'globalThis': () => globalThis,
    'an object inheriting the prototype': (cls) => Object.create(cls.prototype), 'the prototype': (cls) => cls.prototype,
  };
  for (const [cname, cls] of Object.entries(CLASSES)) {
    it(`${cname}'s update, digest and reset refuse every other receiver with TypeError: Illegal invocation`, () => {
      for (const [rname, make] of Object.entries(RECEIVERS)) {
        if (rname === `an ${cname}`) continue;
        for (const [meth, args] of [['update', ['abc']], ['digest', []], ['reset', []]]) {
          const receiver = make(cls);
          const before = receiver?.digest && rname.startsWith('an X') ? receiver.digest() : undefined;
          assert.deepEqual(thrown(() => cls.prototype[meth].call(receiver, ...args)), ILLEGAL, `${meth} on ${rname}`);
          if (before !== undefined) assert.equal(receiver.digest(), before, `${rname} left alone`);
        }
      }
    });
  }

  // Where a runtime's methods take any receiver, the module tells only the
  // state: a factory's instance of another class (which V8 refuses) works,
  // and a state in another class's object (which V8 lets through to the
  // module) is an illegal invocation.
  it('objects a factory made of another class: as Node, or as the state says', () => {
    class Plain {}
    const plain = m.xxh3.Xxh3.withSeed.call(Plain, 1n);
    const crossed = m.xxh3.Xxh3.withSeed.call(m.Xxh32, 1n);
    const onPlain = thrown(() => m.xxh3.Xxh3.prototype.digest.call(plain));
    const onCrossed = thrown(() => m.Xxh32.prototype.digest.call(crossed));
    if (RUNTIME === 'node') {
      assert.deepEqual(onPlain, ILLEGAL);
      assert.deepEqual(onCrossed, moduleError('InvalidArg', 'Failed to unwrap exclusive reference of `Xxh32` type from napi value'));
    } else {
      assert.deepEqual(onPlain, { returned: String(m.xxh3.xxh64('', 1n)) });
      assert.deepEqual(onCrossed, ILLEGAL);
    }
  });
});

// Every kind of file the file functions read their own way: small ones in
// one read on libuv's pool (below the chunk size and the add-on's 1 MiB
// limit), larger ones in a ring of reads in JavaScript, ones whose size is no
// measure of their contents (/proc, /sys) in order to their end, a FIFO
// through the event loop; and their errors, aborts and descriptors. All of
// it goes through the runtime's own fs and event loop. Expected hashes
// are the one-shot functions' over the bytes fs reads: those are held to
// libxxhash's vectors above, so no file function is checked against itself.
describe('files', () => {
  const KiB = 1024;
  const MiB = 1024 * KiB;
  const CHUNK = 512 * KiB; // the default chunk size
  const SIZES = [[0, 'empty'], [1], [4095], [65536], [CHUNK - 1, 'a chunk less one'], [CHUNK, 'one chunk'], [CHUNK + 1],
    [MiB - 1, "the add-on's limit less one"], [MiB, "the add-on's limit"], [MiB + 1], [3 * MiB + 5]];
  // Chunks smaller than most files, of an odd size: reads that end mid-block.
  const SMALL_CHUNK = 4093;
  const SEEDS = { xxh32: 0x9e3779b1, xxh64: 0x9e3779b185ebca87n, xxh3: 0xc2b2ae3d27d4eb4fn, xxh128: 0x165667b19e3779f9n };
  const HASHINGS = Object.keys(SEEDS).flatMap((algorithm) => [
    { algorithm, options: undefined },
    { algorithm, options: { seed: SEEDS[algorithm] } },
    ...(algorithm === 'xxh3' || algorithm === 'xxh128' ? [{ algorithm, options: { secret: SECRET192 } }] : []),
  ]);
  const label = ({ algorithm, options }) => `${algorithm}${options ? ` ${Object.keys(options).join(', ')}` : ''}`;
  const hashing = (name) => HASHINGS.find((h) => label(h) === name);
  const ONE_SHOT = {
    xxh32: (bytes, { seed }) => m.xxh32(bytes, seed),
    xxh64: (bytes, { seed }) => m.xxh64(bytes, seed),
    xxh3: (bytes, { seed, secret }) => (secret ? m.xxh3.xxh64WithSecret(bytes, secret) : m.xxh3.xxh64(bytes, seed)),
    xxh128: (bytes, { seed, secret }) => (secret ? m.xxh3.xxh128WithSecret(bytes, secret) : m.xxh3.xxh128(bytes, seed)),
  };
  const want = (bytes, { algorithm, options }) => ({ hash: ONE_SHOT[algorithm](bytes, options || {}) });
  const byHashing = (results) => Object.fromEntries(HASHINGS.map((h, i) => [label(h), results[i]]));

  // A call's result as compared: its hash, or what it threw.
  const failure = (e) => ({ name: e?.name, code: e?.code, message: e?.message, ...(e?.path !== undefined && { path: e.path }) });
  const settled = (run) => Promise.resolve().then(run).then((hash) => ({ hash }), failure);
  const settledSync = (run) => {
    try {
      return { hash: run() };
    } catch (e) {
      return failure(e);
    }
  };
  // A file's expected result: the hash of what fs reads, or fs's error code.
  const expectedOf = (file, h) => {
    try {
      return want(fs.readFileSync(file), h);
    } catch (e) {
      return { code: e.code };
    }
  };
  const asExpected = (r) => ('hash' in r ? r : { code: r.code });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const collect = async (results) => {
    const out = [];
    for await (const r of results) out.push(r);
    return out;
  };

  // The descriptors this process holds, where Linux lists them: a case
  // passes only once all it opened is closed again, reads and closes still
  // on the pool given a while to land.
  const FD_DIR = '/proc/self/fd';
  const openFds = () => (fs.existsSync(FD_DIR) ? fs.readdirSync(FD_DIR) : null);
  async function allClosed(before) {
    let now = openFds();
    for (let waited = 0; now.length > before.length && waited < 2000; waited += 10) {
      await sleep(10);
      now = openFds();
    }
    const left = now.filter((fd) => !before.includes(fd)).map((fd) => {
      try {
        return `${fd} -> ${fs.readlinkSync(path.join(FD_DIR, fd))}`;
      } catch {
        return fd;
      }
    });
    assert.ok(now.length <= before.length, `${now.length - before.length} more descriptors open than before: ${left.join(', ')}`);
  }
  const fileCase = (name, fn) => it(name, async (t) => {
    const before = openFds();
    await fn(t);
    if (before) await allClosed(before);
  });

  let dir;
  let tree;
  const at = (name) => path.join(dir, name);
  const FIFOS = ['fifo-writer-first', 'fifo-writer-after', 'fifo-abort'];
  before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-files-'));
    // Here, not in a case: a runtime's first child process may open
    // descriptors of its own for good (Bun's do).
    for (const name of FIFOS) execFileSync('mkfifo', [at(name)]);
    const make = (name, size) => {
      fs.writeFileSync(at(name), randomBytes(size));
      return at(name);
    };
    for (const [size] of SIZES) make(`size-${size}`, size);
    make('big', 8 * MiB);
    // 200 small files (some empty) in 8 directories, three large ones among
    // them, and a directory and a missing file: hashFiles keeps this order.
    const LARGE = { 40: CHUNK + 3, 110: MiB + 1, 180: 2 * MiB + 3 };
    tree = [];
    for (let i = 0; i < 8; i++) fs.mkdirSync(at(`tree/${i}`), { recursive: true });
    for (let i = 0; i < 200; i++) {
      tree.push(make(`tree/${i % 8}/${i}`, LARGE[i] ?? (i % 29 === 0 ? 0 : (i * 7919) % 9000)));
      if (i === 25) tree.push(at('tree/3'));
      if (i === 150) tree.push(at('tree/missing'));
    }
  });
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  const FILES = [
    ...SIZES.map(([size, note]) => [`${size} bytes${note ? ` (${note})` : ''}`, () => at(`size-${size}`)]),
    ['/proc/version, whose size stat gives as 0', () => '/proc/version'],
    ['/sys/devices/system/cpu/possible, whose size stat gives as 4096', () => '/sys/devices/system/cpu/possible'],
  ];
  for (const [what, where] of FILES) {
    fileCase(`${what}: hashFile, hashFiles and hashFileSync, every algorithm, seed and secret`, async (t) => {
      const file = where();
      if (file.startsWith('/sys/') && !fs.existsSync(file)) return t.skip(`no ${file} here`);
      const bytes = fs.readFileSync(file);
      const expected = byHashing(HASHINGS.map((h) => want(bytes, h)));
      const all = await Promise.all(HASHINGS.map((h) => settled(() => x.hashFile(file, h.algorithm, h.options))));
      assert.deepStrictEqual(byHashing(all), expected, 'hashFile, all at once');
      assert.deepStrictEqual(byHashing(HASHINGS.map((h) => settledSync(() => x.hashFileSync(file, h.algorithm, h.options)))),
        expected, 'hashFileSync');
      const h = hashing('xxh128 seed');
      const twice = await collect(x.hashFiles([file, file], h.algorithm, h.options));
      assert.deepStrictEqual(twice.map((r) => (r.error ? failure(r.error) : { hash: r.hash })), [want(bytes, h), want(bytes, h)], 'hashFiles');
      const small = { ...hashing('xxh3 seed').options, chunkSize: SMALL_CHUNK };
      const w = want(bytes, hashing('xxh3 seed'));
      assert.deepStrictEqual(await settled(() => x.hashFile(file, 'xxh3', small)), w, `hashFile, chunkSize ${SMALL_CHUNK}`);
      assert.deepStrictEqual(settledSync(() => x.hashFileSync(file, 'xxh3', small)), w, `hashFileSync, chunkSize ${SMALL_CHUNK}`);
    });
  }

  for (const [what, where, code] of [['a directory', () => dir, 'EISDIR'], ['a missing file', () => at('missing'), 'ENOENT']]) {
    fileCase(`${what}: ${code} from hashFile, hashFiles and hashFileSync, every algorithm`, async () => {
      const file = where();
      for (const h of HASHINGS) {
        const got = await settled(() => x.hashFile(file, h.algorithm, h.options));
        assert.deepEqual({ code: got.code, path: got.path }, { code, path: file }, `hashFile, ${label(h)}: ${got.message}`);
        const results = await collect(x.hashFiles([file], h.algorithm, h.options));
        assert.deepEqual(results.map((r) => ({ path: r.path, code: r.error?.code, errorPath: r.error?.path })),
          [{ path: file, code, errorPath: file }], `hashFiles, ${label(h)}`);
        const sync = settledSync(() => x.hashFileSync(file, h.algorithm, h.options));
        assert.equal(sync.code, code, `hashFileSync, ${label(h)}: ${sync.message}`);
      }
    });
  }

  // `source`: how the paths are given; `chunkSize` below most of the files
  // has every one of them read in JavaScript, many at once.
  const TREE_RUNS = [
    { concurrency: 1, hashing: 'xxh32 seed' },
    { concurrency: 2, hashing: 'xxh64' },
    { hashing: 'xxh3 secret', source: 'async generator' },
    { concurrency: 16, hashing: 'xxh128 seed', source: 'Buffers' },
    { concurrency: 1024, hashing: 'xxh128 secret' },
    { concurrency: 8, hashing: 'xxh3 seed', chunkSize: SMALL_CHUNK },
  ];
  fileCase(`hashFiles: ${TREE_RUNS.length} runs over 200 small and 3 large files, a directory and a missing file, results in order`, async () => {
    for (const run of TREE_RUNS) {
      const h = hashing(run.hashing);
      const paths = run.source === 'Buffers' ? tree.map((p) => Buffer.from(p)) : tree;
      const source = run.source === 'async generator' ? (async function* generated() {
        for (const p of paths) yield p;
      })() : paths;
      const options = { ...h.options, concurrency: run.concurrency, chunkSize: run.chunkSize };
      const got = await collect(x.hashFiles(source, h.algorithm, options));
      assert.deepStrictEqual(got.map((r) => ({ path: r.path, ...(r.error ? { code: r.error.code } : { hash: r.hash }) })),
        paths.map((p) => ({ path: p, ...expectedOf(p, h) })), JSON.stringify(run));
    }
  });

  fileCase('hashFile all at once, and hashFileSync one by one, over the same files: every algorithm', async () => {
    const hs = tree.map((_, i) => HASHINGS[i % HASHINGS.length]);
    const expected = tree.map((p, i) => expectedOf(p, hs[i]));
    const all = await Promise.all(tree.map((p, i) => settled(() => x.hashFile(p, hs[i].algorithm, hs[i].options))));
    assert.deepStrictEqual(all.map(asExpected), expected, 'hashFile');
    assert.deepStrictEqual(tree.map((p, i) => asExpected(settledSync(() => x.hashFileSync(p, hs[i].algorithm, hs[i].options)))),
      expected, 'hashFileSync');
  });

  // The FIFO's writer, in this process: opened and written without
  // blocking (a FIFO opens for writing only while it has a reader, and an
  // open or write that blocked would hold a thread of the pool for good),
  // as fast as the reader drains it, until `giveUp()`. No write is larger
  // than PIPE_BUF, so each is whole or refused: Deno's fs.write, meeting a
  // full pipe partway, throws EAGAIN for the bytes it did write as well.
  const PIPE_BUF = 4096;
  const { O_RDONLY, O_WRONLY, O_NONBLOCK } = fs.constants;
  const openAsync = promisify(fs.open);
  const writeAsync = promisify(fs.write);
  async function openWriter(fifo, giveUp) {
    for (;;) {
      try {
        return await openAsync(fifo, O_WRONLY | O_NONBLOCK);
      } catch (e) {
        if (e.code !== 'ENXIO' || giveUp()) throw e;
      }
      await sleep(2);
    }
  }
  async function writeAll(fd, bytes, giveUp) {
    for (let done = 0; done < bytes.length;) {
      try {
        done += (await writeAsync(fd, bytes, done, Math.min(bytes.length - done, PIPE_BUF))).bytesWritten;
      } catch (e) {
        if (e.code !== 'EAGAIN' || giveUp()) throw e;
        await sleep(2);
      }
    }
  }

  // More than a pipe holds, in several reads; `writerFirst`: bytes are
  // waiting when the hash opens it, else the writer comes after.
  const FIFO_WAIT_MS = 3000;
  for (const [what, writerFirst] of [['with its writer open and bytes waiting', true], ['whose writer opens after the hash starts', false]]) {
    fileCase(`a FIFO ${what}: hashFile reads it to the writer's end`, async () => {
      const fifo = at(writerFirst ? 'fifo-writer-first' : 'fifo-writer-after');
      const payload = randomBytes(200 * KiB + 7);
      const h = hashing('xxh3 seed');
      const deadline = Date.now() + FIFO_WAIT_MS;
      let result;
      const giveUp = () => result !== undefined || Date.now() > deadline;
      let holder = null;
      let fd = null;
      let writer = 'wrote everything';
      let rest = payload;
      try {
        if (writerFirst) {
          // A reader of its own, never read from, lets the writer open
          // first, and keeps the FIFO open until the hash has opened it too.
          holder = fs.openSync(fifo, O_RDONLY | O_NONBLOCK);
          fd = fs.openSync(fifo, O_WRONLY | O_NONBLOCK);
          rest = payload.subarray(fs.writeSync(fd, payload, 0, 1000));
        }
        const hashed = settled(() => x.hashFile(fifo, h.algorithm, h.options)).then((r) => (result = r));
        await sleep(20);
        try {
          fd ??= await openWriter(fifo, giveUp);
          await writeAll(fd, rest, giveUp);
        } catch (e) {
          writer = `${e.code}: ${e.message}`;
        }
        if (fd !== null) fs.closeSync(fd);
        fd = null;
        const got = await Promise.race([hashed, sleep(Math.max(0, deadline - Date.now())).then(() => 'no result')]);
        assert.deepStrictEqual({ got, writer }, { got: want(payload, h), writer: 'wrote everything' });
      } finally {
        if (fd !== null) fs.closeSync(fd);
        if (holder !== null) fs.closeSync(holder);
      }
    });
  }

  // `when`: abort before the call, or this many ms into it; `start(signal,
  // abort)` makes the call.
  const ABORTS = [
    ['hashFile with a signal already aborted', 'before', (signal) => x.hashFile(at('size-65536'), 'xxh3', { signal })],
    // Some 32,000 reads, over 100 ms in each runtime: the abort comes mid-read.
    ['hashFile of a large file, mid-read', 10, (signal) => x.hashFile(at('big'), 'xxh64', { signal, chunkSize: 256 })],
    ['hashFile of a FIFO, waiting for its writer', 30, (signal) => x.hashFile(at('fifo-abort'), 'xxh32', { signal })],
    ['hashFiles with a signal already aborted', 'before', (signal) => collect(x.hashFiles(tree, 'xxh64', { signal }))],
    ['hashFiles, mid-iteration', null, async (signal, abort) => {
      let n = 0;
      for await (const r of x.hashFiles(tree, 'xxh128', { signal, concurrency: 2, chunkSize: 512 })) {
        if (++n === 20) abort();
        if (r.error && r.error.code !== 'EISDIR' && r.error.code !== 'ENOENT') throw r.error;
      }
      return `${n} results`;
    }],
  ];
  for (const [what, when, start] of ABORTS) {
    fileCase(`${what}: rejects with an AbortError, closing what it opened`, async () => {
      const controller = new AbortController();
      if (when === 'before') controller.abort();
      const call = settled(() => start(controller.signal, () => controller.abort()));
      if (typeof when === 'number' && (await Promise.race([call.then(() => true), sleep(when)])) !== true) controller.abort();
      assert.deepStrictEqual(await call, { name: 'AbortError', code: 'ABORT_ERR', message: 'The operation was aborted' });
    });
  }
});

describe('finalizers', () => {
  const collect = typeof Bun !== 'undefined' ? () => Bun.gc(true) : globalThis.gc;
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  // An XXH3 state takes 640 bytes: kept alive, the 450,000 made here would
  // hold some 275 MiB, and the smaller ones more. (Not more of them: Deno's
  // napi_wrap takes some 30 µs, Node's and Bun's 1 µs.)
  it('hashers dropped by the hundred thousand are freed: resident memory stays bounded', { timeout: 120_000 }, async (t) => {
    assert.equal(typeof collect, 'function', 'no gc: the runner exposes it (--expose-gc)');
    const ROUNDS = 8;
    const PER_ROUND = 75_000;
    const MAKE = [() => m.xxh3.Xxh3.withSeed(1n), () => Xxh128.withSecret(SECRET192), () => m.xxh3.Xxh3.withSecret(SECRET192),
      () => Xxh128.withSeed(2n), () => new m.Xxh32(1), () => new m.Xxh64(1n)];
    const rss = [];
    for (let round = 0; round < ROUNDS; round++) {
      let sink = 0n;
      for (let i = 0; i < PER_ROUND; i++) {
        const h = MAKE[i % MAKE.length]();
        if (i % 1000 === 0) sink ^= BigInt(h.update('x').digest());
      }
      assert.notEqual(sink, -1n);
      collect();
      await settle();
      collect();
      rss.push(process.memoryUsage().rss / 2 ** 20);
    }
    const growth = rss[rss.length - 1] - rss[1];
    t.diagnostic?.(`resident MiB after each round: ${rss.map((r) => r.toFixed(0)).join(' ')}`);
    assert.ok(growth < 100, `resident memory grew by ${growth.toFixed(0)} MiB after the second round: ${rss.map((r) => r.toFixed(0))}`);
  });
});

describe('worker threads', () => {
  const LENGTHS_IN_WORKER = [0, 16, 17, 128, 129, 240, 241, 1025, 65539];
  const run = () => new Promise((resolve, reject) => {
    const w = new Worker(pathToFileURL(path.join(PROJECT, 'worker.mjs')),
      { workerData: { vectors: VECTORS, lengths: LENGTHS_IN_WORKER } });
    let message;
    w.on('message', (msg) => { message = msg; });
    w.on('error', reject);
    w.on('exit', (code) => (code === 0 && message ? resolve(message) : reject(new Error(`worker exit code ${code}`))));
  });

  it('four workers load the module at once and hash as the fixture says', { timeout: 120_000 }, async () => {
    const results = await Promise.all([run(), run(), run(), run()]);
    for (const [id, out] of results.entries()) {
      LENGTHS_IN_WORKER.forEach((len, i) => {
        const want = v.lengthCase(len);
        assert.deepStrictEqual(out[i].oneShot, want, `worker ${id}, length ${len}`);
        assert.equal(out[i].xxh32, want.xxh32[1], `worker ${id}, Xxh32 stream of ${len}`);
        assert.equal(out[i].xxh3, want.xxh3_64[1], `worker ${id}, Xxh3 stream of ${len}`);
        assert.equal(out[i].xxh128, want.xxh3_128[1], `worker ${id}, Xxh128 stream of ${len}`);
      });
    }
    // The main thread's module still works beside theirs.
    assert.equal(m.xxh3.xxh64(v.inputBytes(1025), 1n), v.lengthCase(1025).xxh3_64[1]);
  });
});
