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
const { attempt, expectRow, expectWhole, rowsNamed, show } = require('../helpers/rows.js');

const PROJECT = process.env.XXH_USER_PROJECT;
if (!PROJECT) throw new Error('XXH_USER_PROJECT is not set: tools/dev/test-bun-deno.js sets it');
const { m, x, esm, esmExtra } = await import(pathToFileURL(path.join(PROJECT, 'entry.mjs')).href);
const { Xxh128 } = x;

const RUNTIME = typeof Bun !== 'undefined' ? 'bun' : typeof Deno !== 'undefined' ? 'deno' : 'node';

const SECRETS = v.secretSizes.map((size) => v.secretBytes(size));
const SECRET192 = SECRETS[v.secretSizes.indexOf(192)];
const LENGTHS = v.fixture.lengths.map((e) => e.len);

// What a call threw, in the terms the module's errors are compared in (with
// expectWhole: the three together), or what it returned.
function thrown(fn) {
  try {
    return { returned: fn() };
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
    for (const { name, kind } of INDEX) expectRow(`typeof ${name}`, typeof valueOf(m, name), kind === 'namespace' ? 'object' : 'function');
    assert.equal(typeof Xxh128, 'function');
  });

  it('import gives the very functions and classes require() gives', () => {
    for (const key of MODULE_KEYS) assert.ok(esm[key] === m[key], `import's ${key}: expected require()'s very ${show(m[key])}, got ${show(esm[key])}`);
    assert.equal(esm.default, m);
    assert.equal(esmExtra.Xxh128, Xxh128);
    assert.equal(esmExtra.default, x);
  });
});

describe('one-shot functions against libxxhash', () => {
  it(`every fixture length (0 to ${LENGTHS[LENGTHS.length - 1]}), seed and secret size`, () => {
    for (const len of LENGTHS) {
      expectRow(`length ${len}`, v.hashAll(m, v.inputBytes(len), SECRETS, attempt), v.lengthCase(len), v.slotName);
    }
  });

  it('views at offsets 1 to 16 hash only their window; a Buffer hashes as its bytes', () => {
    for (const len of [17, 241, 1025]) {
      const want = v.lengthCase(len);
      for (let offset = 1; offset <= 16; offset++) {
        const backing = new Uint8Array(offset + len + 16).fill(0xa5);
        backing.set(v.inputBytes(len), offset);
        expectRow(`length ${len} at offset ${offset}`, v.hashAll(m, backing.subarray(offset, offset + len), SECRETS, attempt), want, v.slotName);
      }
      expectRow(`Buffer of ${len}`, v.hashAll(m, Buffer.from(v.inputBytes(len)), SECRETS, attempt), want, v.slotName);
    }
  });

  it('strings hash as their UTF-8 bytes, short and long', () => {
    for (const entry of v.fixture.strings) {
      const { bytes, ...want } = v.stringCase(entry.name);
      const text = Buffer.from(bytes).toString('utf8');
      expectRow(`string ${entry.name}`, v.hashAll(m, text, SECRETS, attempt), want, v.slotName);
    }
  });

  it('lone surrogates hash as U+FFFD', () => {
    expectRow("xxh3.xxh64('a\\ud800b')", attempt(() => m.xxh3.xxh64('a\ud800b')), m.xxh3.xxh64('a\ufffdb'));
    expectRow("xxh32('\\udc00')", attempt(() => m.xxh32('\udc00')), m.xxh32('\ufffd'));
  });
});

describe('streams against libxxhash', () => {
  for (const sizes of [[1], [15, 17], [63, 64, 65], [255, 256, 257], [1000, 24, 1023]]) {
    it(`in pieces of ${sizes.join(', ')} bytes, every fixture length up to 4096`, () => {
      for (const len of LENGTHS.filter((n) => n <= 4096)) {
        expectRow(`length ${len}`, v.streamAll(m, Xxh128, v.inputBytes(len), sizes, attempt), v.streamWant(len), v.streamSlotName);
      }
    });
  }

  it('the long fixture lengths, in one update and in irregular pieces', () => {
    for (const len of LENGTHS.filter((n) => n > 4096)) {
      for (const sizes of [[len], [1, 3, 64, 255, 1000, 4093, 65537, 7]]) {
        expectRow(`length ${len}, pieces ${sizes}`, v.streamAll(m, Xxh128, v.inputBytes(len), sizes, attempt), v.streamWant(len), v.streamSlotName);
      }
    }
  });

  it('strings streamed, and reset() starting over with the same seed or secret', () => {
    const { bytes, ...want } = v.stringCase('long-astral');
    const text = Buffer.from(bytes).toString('utf8');
    const h = new m.Xxh64(v.seeds64[1]);
    for (let at = 0; at < text.length; at += 1000) h.update(text.slice(at, at + 1000));
    expectRow('Xxh64, seed 1, long-astral in pieces of 1000 units', attempt(() => h.digest()), want.xxh64[1]);
    const c = v.lengthCase(1025);
    for (const [what, make, field] of [['Xxh3.withSeed, seed 4', () => m.xxh3.Xxh3.withSeed(v.seeds64[4]), c.xxh3_64[4]],
      ['Xxh128.withSecret, 192-byte secret', () => Xxh128.withSecret(SECRET192), c.xxh3_128_secret[v.secretSizes.indexOf(192)]]]) {
      const s = make().update('something else');
      s.reset();
      expectRow(`${what}, reset, length 1025`, attempt(() => s.update(v.inputBytes(1025)).digest()), field);
    }
    const r = new m.Xxh32(5).update('abc');
    expectRow('Xxh32 reset(seed 2), its result', attempt(() => r.reset(v.seeds32[2])), undefined);
    expectRow('Xxh32 reset(seed 2), length 1025', attempt(() => r.update(v.inputBytes(1025)).digest()), c.xxh32[2]);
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
      expectRow(`xxh32 seed ${seed}`, attempt(() => m.xxh32(bytes, seed)), c.xxh32[at]);
      expectRow(`Xxh32 seed ${seed}`, attempt(() => new m.Xxh32(seed).update(bytes).digest()), c.xxh32[at]);
      const h = new m.Xxh32(9);
      h.reset(seed);
      expectRow(`Xxh32 reset(${seed})`, attempt(() => h.update(bytes).digest()), c.xxh32[at]);
    }
  });

  it('64-bit seeds: a BigInt\'s magnitude modulo 2^64', () => {
    const SAME = [[2n ** 64n + 1n, 1], [-1n, 1], [2n ** 64n - 1n, 3], [-(2n ** 63n), 2], [2n ** 200n, 0],
      [0x123456789abcdefn + 5n * 2n ** 64n, 4]];
    for (const [seed, at] of SAME) {
      expectRow(`xxh64 seed ${seed}n`, attempt(() => m.xxh64(bytes, seed)), c.xxh64[at]);
      expectRow(`xxh3.xxh64 seed ${seed}n`, attempt(() => m.xxh3.xxh64(bytes, seed)), c.xxh3_64[at]);
      expectRow(`xxh3.xxh128 seed ${seed}n`, attempt(() => m.xxh3.xxh128(bytes, seed)), c.xxh3_128[at]);
      expectRow(`Xxh64 seed ${seed}n`, attempt(() => new m.Xxh64(seed).update(bytes).digest()), c.xxh64[at]);
      expectRow(`Xxh3.withSeed seed ${seed}n`, attempt(() => m.xxh3.Xxh3.withSeed(seed).update(bytes).digest()), c.xxh3_64[at]);
      expectRow(`Xxh128.withSeed seed ${seed}n`, attempt(() => Xxh128.withSeed(seed).update(bytes).digest()), c.xxh3_128[at]);
    }
  });

  it('undefined and null are seed 0', () => {
    for (const seed of [undefined, null]) {
      expectRow(`xxh32 seed ${seed}`, attempt(() => m.xxh32(bytes, seed)), c.xxh32[0]);
      expectRow(`xxh64 seed ${seed}`, attempt(() => m.xxh64(bytes, seed)), c.xxh64[0]);
      expectRow(`Xxh32 seed ${seed}`, attempt(() => new m.Xxh32(seed).update(bytes).digest()), c.xxh32[0]);
      expectRow(`Xxh3.withSeed seed ${seed}`, attempt(() => m.xxh3.Xxh3.withSeed(seed).update(bytes).digest()), c.xxh3_64[0]);
    }
  });

  // Deno's napi_get_value_uint32 converts any value (running valueOf, and
  // throwing for a BigInt); the module asks the type first there.
  const NOT_NUMBERS = [['String', '1'], ['String', ''], ['BigInt', 1n], ['Boolean', true], ['Object', {}], ['Object', [1]],
    ['Object', new Number(1)], ['Symbol', Symbol('s')], ['Function', () => 1]];
  it('a 32-bit seed that is not a number is refused with NumberExpected, and never converted', () => {
    for (const [type, seed] of NOT_NUMBERS) {
      const want = moduleError('NumberExpected', `Failed to convert napi value ${type} into \`uint32\``);
      expectWhole(`xxh32 seed ${String(seed)}`, thrown(() => m.xxh32('abc', seed)), want);
      expectWhole(`new Xxh32(${String(seed)})`, thrown(() => new m.Xxh32(seed)), want);
      const h = new m.Xxh32(1).update('abc');
      expectWhole(`reset(${String(seed)})`, thrown(() => h.reset(seed)), want);
      expectRow(`after a refused reset(${String(seed)}), the stream goes on`, attempt(() => h.update('def').digest()), m.xxh32('abcdef', 1));
    }
    let converted = 0;
    const counting = { valueOf() { converted++; return 1; }, [Symbol.toPrimitive]() { converted++; return 1; } };
    expectWhole('xxh32 seed an object that counts its conversions', thrown(() => m.xxh32('abc', counting)),
      moduleError('NumberExpected', 'Failed to convert napi value Object into `uint32`'));
    expectWhole('new Xxh32(an object that counts its conversions)', thrown(() => new m.Xxh32(counting)),
      moduleError('NumberExpected', 'Failed to convert napi value Object into `uint32`'));
    expectRow('conversions of the seed', converted, 0);
  });

  it('a 64-bit seed that is not a BigInt is refused with BigintExpected', () => {
    for (const seed of [1, 0, '1', true, {}, Symbol('s'), Object(1n)]) {
      const want = moduleError('BigintExpected', '');
      for (const [name, call] of [['xxh64', () => m.xxh64('abc', seed)], ['xxh3.xxh64', () => m.xxh3.xxh64('abc', seed)],
        ['xxh3.xxh128', () => m.xxh3.xxh128('abc', seed)], ['new Xxh64', () => new m.Xxh64(seed)],
        ['Xxh3.withSeed', () => m.xxh3.Xxh3.withSeed(seed)], ['Xxh128.withSeed', () => Xxh128.withSeed(seed)]]) {
        expectWhole(`${name}(${String(seed)})`, thrown(call), want);
      }
    }
  });
});

describe('secrets', () => {
  it('a one-shot secret must be a Uint8Array of at least 136 bytes', () => {
    for (const fn of [m.xxh3.xxh64WithSecret, m.xxh3.xxh128WithSecret]) {
      expectWhole(`${fn.name}, a 135-byte secret`, thrown(() => fn('abc', new Uint8Array(135))),
        moduleError('InvalidArg', 'Secret must be at least 136 bytes, got 135'));
      expectWhole(`${fn.name}, no secret`, thrown(() => fn('abc')), moduleError('InvalidArg', 'Get TypedArray info failed'));
      for (const [what, bad] of [['a Uint16Array', new Uint16Array(200)], ['a string', 'k'.repeat(200)], ['an ArrayBuffer', new ArrayBuffer(200)],
        ['an array', [1, 2, 3]]]) {
        const got = thrown(() => fn('abc', bad));
        expectRow(`${fn.name}, ${what} as the secret: the error's code (${got.message})`, got.code, 'InvalidArg');
      }
    }
  });

  it('a streaming secret must be exactly 192 bytes, and is copied', () => {
    for (const cls of [m.xxh3.Xxh3, Xxh128]) {
      for (const size of [136, 191, 193]) {
        expectWhole(`${cls.name}.withSecret, a ${size}-byte secret`, thrown(() => cls.withSecret(new Uint8Array(size))),
          moduleError('InvalidArg', `Secret must be exactly 192 bytes, got ${size}`));
      }
    }
    const secret = SECRET192.slice();
    const h = m.xxh3.Xxh3.withSecret(secret);
    secret.fill(0);
    expectRow('Xxh3.withSecret, its secret zeroed after, length 1025', attempt(() => h.update(v.inputBytes(1025)).digest()),
      v.lengthCase(1025).xxh3_64_secret[v.secretSizes.indexOf(192)]);
  });
});

describe('errors', () => {
  it('an input that is neither a Uint8Array nor a string', () => {
    for (const input of [42, undefined, null, {}, [1], new Int8Array(4), new Uint16Array(4), new ArrayBuffer(4), 1n, true]) {
      for (const fn of [m.xxh32, m.xxh64, m.xxh3.xxh64]) {
        expectWhole(`${fn.name}(${String(input)})`, thrown(() => fn(input)), moduleError('InvalidArg', INPUT_BYTES_FIRST));
      }
      expectWhole(`xxh3.xxh128(${String(input)})`, thrown(() => m.xxh3.xxh128(input)), moduleError('InvalidArg', INPUT_STRING_FIRST));
      expectWhole(`Xxh64 update(${String(input)})`, thrown(() => new m.Xxh64().update(input)), moduleError('InvalidArg', INPUT_STRING_FIRST));
    }
  });

  it('classes with factories only cannot be constructed', () => {
    for (const cls of [m.xxh3.Xxh3, Xxh128]) {
      expectWhole(`new ${cls.name}()`, thrown(() => new cls()), moduleError(undefined, 'Class contains no `constructor`, can not new it!'));
    }
  });

  it('a factory called on something that is no class cannot make an instance', () => {
    for (const receiver of [{}, 42, undefined, m]) {
      expectWhole(`Xxh3.withSeed on ${String(receiver === m ? 'the exports object' : receiver)}`, thrown(() => m.xxh3.Xxh3.withSeed.call(receiver, 1n)),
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
      for (const [what, call] of [[`${name}()`, () => cls(seed)], [`m.${name}()`, () => m[name](seed)], [`${name}() as a variable`, () => loose(seed)],
        [`${name}.call(undefined)`, () => cls.call(undefined, seed)], [`${name}.call(m)`, () => cls.call(m, seed)],
        [`${name}.call(globalThis)`, () => cls.call(globalThis, seed)], [`${name}.call({})`, () => cls.call(obj, seed)]]) {
        expectWhole(what, thrown(call), refused);
      }
      expectRow('the exports object\'s keys', Object.keys(m), MODULE_KEYS);
      expectRow('how many keys globalThis has', Reflect.ownKeys(globalThis).length, globalKeys);
      // No state went onto them: a method refuses each as it refuses any
      // object without one.
      for (const [what, target] of [['the exports object', m], ['globalThis', globalThis], ['the object called on', obj]]) {
        expectWhole(`digest on ${what}`, thrown(() => cls.prototype.digest.call(target)), ILLEGAL);
      }
    });

    it(`${name}: new, a subclass and Reflect.construct make working hashers`, () => {
      const want = m[name.toLowerCase()]('abc', seed);
      expectRow(`new ${name}`, attempt(() => new m[name](seed).update('abc').digest()), want);
      class Sub extends m[name] {}
      expectRow(`a subclass of ${name}`, attempt(() => new Sub(seed).update('abc').digest()), want);
      const bare = Reflect.construct(m[name], [seed], Object);
      assert.equal(Object.getPrototypeOf(bare), Object.prototype);
      expectRow(`Reflect.construct(${name}, [seed], Object)`, attempt(() => m[name].prototype.digest.call(m[name].prototype.update.call(bare, 'abc'))), want);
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
          expectWhole(`${meth} on ${rname}`, thrown(() => cls.prototype[meth].call(receiver, ...args)), ILLEGAL);
          if (before !== undefined) expectRow(`${rname} after ${cname}'s ${meth} on it`, attempt(() => receiver.digest()), before);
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
    const plainWhat = 'Xxh3 digest on a Plain that Xxh3.withSeed made';
    const crossedWhat = 'Xxh32 digest on an Xxh32 that Xxh3.withSeed made';
    if (RUNTIME === 'node') {
      expectWhole(plainWhat, onPlain, ILLEGAL);
      expectWhole(crossedWhat, onCrossed, moduleError('InvalidArg', 'Failed to unwrap exclusive reference of `Xxh32` type from napi value'));
    } else {
      expectWhole(plainWhat, onPlain, { returned: m.xxh3.xxh64('', 1n) });
      expectWhole(crossedWhat, onCrossed, ILLEGAL);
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
  const byHashingSlot = ([name, ...keys]) => `${name}${keys.map((k) => ` .${k}`).join('')}`;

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
      expectRow(`${what}: hashFile, all at once`, byHashing(all), expected, byHashingSlot);
      expectRow(`${what}: hashFileSync`, byHashing(HASHINGS.map((h) => settledSync(() => x.hashFileSync(file, h.algorithm, h.options)))),
        expected, byHashingSlot);
      const h = hashing('xxh128 seed');
      const twice = await collect(x.hashFiles([file, file], h.algorithm, h.options));
      expectRow(`${what}: hashFiles, xxh128 seed`, twice.map((r) => (r.error ? failure(r.error) : { hash: r.hash })), [want(bytes, h), want(bytes, h)],
        rowsNamed(['the first time', 'the second time']));
      const small = { ...hashing('xxh3 seed').options, chunkSize: SMALL_CHUNK };
      const w = want(bytes, hashing('xxh3 seed'));
      expectRow(`${what}: hashFile, xxh3 seed, chunkSize ${SMALL_CHUNK}`, await settled(() => x.hashFile(file, 'xxh3', small)), w);
      expectRow(`${what}: hashFileSync, xxh3 seed, chunkSize ${SMALL_CHUNK}`, settledSync(() => x.hashFileSync(file, 'xxh3', small)), w);
    });
  }

  for (const [what, where, code] of [['a directory', () => dir, 'EISDIR'], ['a missing file', () => at('missing'), 'ENOENT']]) {
    fileCase(`${what}: ${code} from hashFile, hashFiles and hashFileSync, every algorithm`, async () => {
      const file = where();
      for (const h of HASHINGS) {
        const got = await settled(() => x.hashFile(file, h.algorithm, h.options));
        expectRow(`${what}: hashFile, ${label(h)} (${'hash' in got ? 'no error' : got.message})`, { code: got.code, path: got.path, hash: got.hash },
          { code, path: file, hash: undefined });
        const results = await collect(x.hashFiles([file], h.algorithm, h.options));
        expectRow(`${what}: hashFiles, ${label(h)}`, results.map((r) => ({ path: r.path, code: r.error?.code, errorPath: r.error?.path })),
          [{ path: file, code, errorPath: file }]);
        const sync = settledSync(() => x.hashFileSync(file, h.algorithm, h.options));
        expectRow(`${what}: hashFileSync, ${label(h)} (${'hash' in sync ? 'no error' : sync.message})`, { code: sync.code, hash: sync.hash },
          { code, hash: undefined });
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
  // A failing result named by its file, under the tree's directory.
  const treeSlot = (keys) => rowsNamed(tree.map((p) => path.relative(dir, p)))(keys);
  fileCase(`hashFiles: ${TREE_RUNS.length} runs over 200 small and 3 large files, a directory and a missing file, results in order`, async () => {
    for (const run of TREE_RUNS) {
      const h = hashing(run.hashing);
      const paths = run.source === 'Buffers' ? tree.map((p) => Buffer.from(p)) : tree;
      const source = run.source === 'async generator' ? (async function* generated() {
        for (const p of paths) yield p;
      })() : paths;
      const options = { ...h.options, concurrency: run.concurrency, chunkSize: run.chunkSize };
      const got = await collect(x.hashFiles(source, h.algorithm, options));
      expectRow(`hashFiles, ${JSON.stringify(run)}`, got.map((r) => ({ path: r.path, ...(r.error ? { code: r.error.code } : { hash: r.hash }) })),
        paths.map((p) => ({ path: p, ...expectedOf(p, h) })), treeSlot);
    }
  });

  fileCase('hashFile all at once, and hashFileSync one by one, over the same files: every algorithm', async () => {
    const hs = tree.map((_, i) => HASHINGS[i % HASHINGS.length]);
    const expected = tree.map((p, i) => expectedOf(p, hs[i]));
    const all = await Promise.all(tree.map((p, i) => settled(() => x.hashFile(p, hs[i].algorithm, hs[i].options))));
    const slot = rowsNamed(tree.map((p, i) => `${path.relative(dir, p)}, ${label(hs[i])}`));
    expectRow('hashFile, all at once', all.map(asExpected), expected, slot);
    expectRow('hashFileSync, one by one', tree.map((p, i) => asExpected(settledSync(() => x.hashFileSync(p, hs[i].algorithm, hs[i].options)))),
      expected, slot);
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
        expectRow(`hashFile of a FIFO ${what}, xxh3 seed`, { got, writer }, { got: want(payload, h), writer: 'wrote everything' });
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
      expectRow(what, await call, { name: 'AbortError', code: 'ABORT_ERR', message: 'The operation was aborted' });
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
        expectRow(`worker ${id}, length ${len}`, out[i].oneShot, want, v.slotName);
        expectRow(`worker ${id}, Xxh32 stream of ${len}, seed 1`, out[i].xxh32, want.xxh32[1]);
        expectRow(`worker ${id}, Xxh3 stream of ${len}, seed 1`, out[i].xxh3, want.xxh3_64[1]);
        expectRow(`worker ${id}, Xxh128 stream of ${len}, seed 1`, out[i].xxh128, want.xxh3_128[1]);
      });
    }
    // The main thread's module still works beside theirs.
    expectRow('the main thread, xxh3.xxh64 of 1025 bytes, seed 1n', attempt(() => m.xxh3.xxh64(v.inputBytes(1025), 1n)), v.lengthCase(1025).xxh3_64[1]);
  });
});
