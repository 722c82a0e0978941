// Compiled with `tsc --noEmit --strict`: every export used as documented,
// and the misuses the declarations must refuse.
import addon, { xxh32, xxh64, xxh3, Xxh32, Xxh64, HashInput } from 'xxhash-napi';

const bytes: Uint8Array = new Uint8Array([1, 2, 3]);
const secret: Uint8Array = new Uint8Array(192);
const input: HashInput = Math.random() < 0.5 ? 'text' : bytes;

const n1: number = xxh32('text');
const n2: number = xxh32(bytes, 7);
const n3: number = xxh32(new Uint8Array(1), null);
const b1: bigint = xxh64('text', 1n);
const b2: bigint = xxh3.xxh64(bytes);
const b3: bigint = xxh3.xxh64WithSecret('text', secret);
const b4: bigint = xxh3.xxh128(bytes, undefined);
const b5: bigint = xxh3.xxh128WithSecret(bytes, secret);
// A value that may be either kind of input is accepted by every one-shot function.
// (A stand-in for Node's Buffer, a Uint8Array subclass, without pulling in @types/node.)
interface Buffer extends Uint8Array {
  write(text: string): number;
}
declare const either: string | Buffer;
const u1: number = xxh32(either);
const u2: bigint = xxh64(input, 2n);
const u3: bigint = xxh3.xxh64(either) + xxh3.xxh64WithSecret(input, secret);
const u4: bigint = xxh3.xxh128(input) + xxh3.xxh128WithSecret(either, secret);

const h32: Xxh32 = new Xxh32(1).update('a').update(bytes);
const d32: number = h32.digest();
h32.reset(2);
const h64 = new Xxh64();
const d64: bigint = h64.update(input).digest();
h64.reset(5n);
const h3: xxh3.Xxh3 = xxh3.Xxh3.withSeed(3n).update(input);
const d3: bigint = xxh3.Xxh3.withSecret(secret).update('a').digest();
h3.reset();
const same: typeof xxh32 = addon.xxh32;

// @ts-expect-error 64-bit seeds are BigInts
xxh64('text', 5);
// @ts-expect-error 32-bit seeds are numbers
xxh32('text', 5n);
// @ts-expect-error a secret is a Uint8Array, never a string
xxh3.xxh64WithSecret('text', 'secret');
// @ts-expect-error Xxh3 has no usable constructor
new xxh3.Xxh3();
// @ts-expect-error digest of Xxh32 is a number
const wrong: bigint = new Xxh32().digest();
// @ts-expect-error only strings and Uint8Arrays are inputs
xxh3.xxh128(new ArrayBuffer(4));

export { n1, n2, n3, b1, b2, b3, b4, b5, u1, u2, u3, u4, d32, d64, d3, same, wrong };
