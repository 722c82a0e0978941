// Compiled with `tsc --noEmit --strict`, as usage.ts: xxhash-napi/extra used
// as documented, and the misuses its declarations must refuse.
import extra, { Xxh128, toHex, toBuffer, hashFile, hashFileSync, hashStream, hashFiles, Algorithm, HashInput, AbortSignalLike } from 'xxhash-napi/extra';
import { xxh3 } from 'xxhash-napi';

const bytes = new Uint8Array([1, 2, 3]);
const secret = new Uint8Array(192);
const input: HashInput = Math.random() < 0.5 ? 'text' : bytes;

const h: Xxh128 = Xxh128.withSeed(3n).update(input).update('more');
const d1: bigint = h.digest();
h.reset();
const d2: bigint = Xxh128.withSecret(secret).update(bytes).digest();
const d3: bigint = Xxh128.withSeed().digest() + Xxh128.withSeed(null).digest();
const same: boolean = d1 === xxh3.xxh128('textmore', 3n);

const x1: string = toHex(0x1234);
const x2: string = toHex(5n, 64) + toHex(d1, 128) + toHex(7, 32);
const b1: Uint8Array = toBuffer(d2, 128);
const b2: Uint8Array = toBuffer(0xffffffff);

async function files(readable: AsyncIterable<Uint8Array>): Promise<unknown[]> {
  const f32: number = await hashFile('a.bin', 'xxh32');
  const f64: bigint = await hashFile('a.bin', 'xxh64', { seed: 5n, chunkSize: 65536 });
  const f3: bigint = await hashFile(bytes, 'xxh3', { secret });
  const f128: bigint = await hashFile('a.bin', 'xxh128', { seed: 1n });
  const s32: number = hashFileSync('a.bin', 'xxh32', { seed: 7 });
  const s128: bigint = hashFileSync('a.bin', 'xxh128', null);
  const r128: bigint = await hashStream(readable, 'xxh128', { secret });
  const r32: number = await hashStream(readable, 'xxh32', { seed: 1 });
  const name: Algorithm = 'xxh3';
  const any: number | bigint = await hashFile('a.bin', name);
  return [f32, f64, f3, f128, s32, s128, r128, r32, any, extra.toHex(f32)];
}

async function many(signal: AbortSignalLike): Promise<bigint[]> {
  const out: bigint[] = [];
  for await (const r of hashFiles(['a.bin', 'b.bin'], 'xxh3', { concurrency: 8, signal, chunkSize: 4096 })) {
    if (r.error) throw r.error;
    const p: string = r.path;
    out.push(r.hash + BigInt(p.length));
  }
  for await (const { path, hash, error } of hashFiles(['c.bin'], 'xxh128')) {
    // A failed file's error has its code; destructured, the result still narrows.
    const code: string = error ? error.code : 'ok';
    out.push(error ? BigInt(code.length + path.length) : hash);
  }
  for await (const r of hashFiles([bytes], 'xxh32')) {
    const n: number = r.error ? 0 : r.hash;
    const p: Uint8Array = r.path;
    out.push(BigInt(n + p.length));
  }
  await hashFile('a.bin', 'xxh3', { signal });
  await hashStream([] as unknown as AsyncIterable<Uint8Array>, 'xxh3', { signal });
  return out;
}

// @ts-expect-error Xxh128 has no usable constructor
new Xxh128();
// @ts-expect-error a BigInt hash needs its width
toHex(5n);
// @ts-expect-error widths are 32, 64 or 128
toHex(5, 16);
// @ts-expect-error an unknown algorithm
hashFile('a.bin', 'md5');
// @ts-expect-error XXH32 seeds are numbers
hashFile('a.bin', 'xxh32', { seed: 5n });
// @ts-expect-error XXH64 seeds are BigInts, and it takes no secret
hashFileSync('a.bin', 'xxh64', { secret });
// @ts-expect-error a seed or a secret, not both
hashFile('a.bin', 'xxh128', { seed: 1n, secret });
// @ts-expect-error streams have no chunk size
hashStream([] as unknown as AsyncIterable<Uint8Array>, 'xxh3', { chunkSize: 5 });
// @ts-expect-error hashFileSync blocks: nothing to cancel
hashFileSync('a.bin', 'xxh3', { signal: null });
// @ts-expect-error concurrency is a number
hashFiles(['a.bin'], 'xxh3', { concurrency: '4' });
// @ts-expect-error only files have a concurrency
hashFile('a.bin', 'xxh3', { concurrency: 4 });
// @ts-expect-error XXH32 of a file is a number
const wrong: bigint = hashFileSync('a.bin', 'xxh32');

export { d1, d2, d3, same, x1, x2, b1, b2, files, many, wrong };

// The crypto-style hashers, saved states and one-shot forms.
import { createHash, restore, hash, backend, XxHash, Xxh32Hash, Xxh64Hash, Xxh3Hash, Xxh128Hash, FileError } from 'xxhash-napi/extra';
import { Transform, Readable } from 'node:stream';
import { pipeline } from 'node:stream/promises';

const c64: Xxh64Hash = createHash('xxh64', { seed: 1n });
const c32: Xxh32Hash = createHash('xxh32', { seed: 7, highWaterMark: 1024 });
const c3: Xxh3Hash = createHash('xxh3', { secret });
const cHex: string = c64.update('abc').update('616263', 'hex').update(new DataView(new ArrayBuffer(4))).digest('hex');
const cBytes: Uint8Array = new Xxh128Hash().update(new Float64Array(2)).digest();
const cCopy: Xxh3Hash = c3.copy();
const state: Uint8Array = c32.save();
const back: Xxh32Hash = restore(state, { algorithm: 'xxh32' });
const anyBack: XxHash = restore(state, { secret: null });
const named: 'xxh32' = back.algorithm;
// As webpack's output.hashFunction takes it: a class made with `new`.
const hashFunction: new () => { update(data: string | Uint8Array, encoding?: 'utf8'): unknown; digest(encoding: 'hex'): string } =
  Xxh64Hash;
// The hashers are Transforms, as crypto's Hash is: piped into, read from.
const asStream: Transform = createHash('xxh128');
async function piped(): Promise<Buffer> {
  await pipeline(Readable.from(['a', 'b']), asStream);
  const bytesOut: Buffer = new Xxh3Hash().update('ab').digest();
  return Buffer.concat([asStream.read() as Buffer, bytesOut, toBuffer(1), hash('a', 'xxh32', { encoding: 'buffer' })]);
}
const failed: FileError = Object.assign(new Error('gone'), { code: 'ENOENT' });
const where: 'native' | 'wasm' | 'mixed' = backend;
const o1: string = hash('abc', 'xxh3', { encoding: 'hex' });
const o2: string = hash(bytes, 'xxh128', { seed: 5n, encoding: 'base64url' });
const o3: Uint8Array = hash(bytes, 'xxh32', { seed: 1, encoding: 'buffer' });
const o4: number = hash('abc', 'xxh32');
const o5: bigint = hash('abc', 'xxh64', { seed: 1n });
const o6: bigint = hash('abc', 'xxh3', { secret });

// @ts-expect-error XXH32 seeds are numbers
createHash('xxh32', { seed: 5n });
// @ts-expect-error XXH64 takes no secret
createHash('xxh64', { secret });
// @ts-expect-error an unknown algorithm
createHash('sha256');
// @ts-expect-error a string digest is not bytes
const wrongDigest: Uint8Array = c64.digest('hex');
// @ts-expect-error an unknown input encoding
c64.update('abc', 'ebcdic');
// @ts-expect-error a hex one-shot is a string
const wrongHex: bigint = hash('abc', 'xxh64', { encoding: 'hex' });
// @ts-expect-error an unknown output form
hash('abc', 'xxh64', { encoding: 'HEX' });
// @ts-expect-error the base class is abstract
new XxHash();

export { piped, failed, where };
export { c64, cHex, cBytes, cCopy, back, anyBack, named, hashFunction, o1, o2, o3, o4, o5, o6, wrongDigest, wrongHex };
