// Node.js's types: the crypto-style hashers are `stream.Transform`s, and what
// the module gives as bytes is a Buffer.
/// <reference types="node" />
import type { Transform } from 'node:stream';
import type { HashInput } from './index';

export type { HashInput };

/** Streaming XXH3 128-bit. Instances come from `withSeed` and `withSecret`; `new Xxh128()` throws. */
export class Xxh128 {
  private constructor();
  /** `seed` as for `xxh3.xxh128`: the lowest 64 bits of the BigInt's magnitude; absent means 0n. */
  static withSeed(seed?: bigint | null): Xxh128;
  /** `secret` must be exactly 192 bytes; it is copied. */
  static withSecret(secret: Uint8Array): Xxh128;
  /** Feeds `input`; returns this hasher, so calls chain. */
  update(input: HashInput): this;
  /** XXH3 128-bit of everything fed so far, 0n to 2n ** 128n - 1n, equal to `xxh3.xxh128` of those bytes. */
  digest(): bigint;
  /** Back to the state the factory made: the same seed or secret. */
  reset(): void;
}

/** Hash widths in bits. */
export type HashBits = 32 | 64 | 128;

/**
 * The canonical form of a hash as `xxhsum` prints it: zero-padded lower-case hex, 8, 16 or 32 digits.
 * `bits` may be left out for a number (32). Throws a `TypeError` or `RangeError` for a negative,
 * fractional or too wide hash, or an unknown width.
 */
export function toHex(hash: number, bits?: HashBits): string;
export function toHex(hash: bigint, bits: HashBits): string;

/** The canonical (big-endian) bytes of a hash, in a new `Buffer` of 4, 8 or 16 bytes. Checks as `toHex`. */
export function toBuffer(hash: number, bits?: HashBits): Buffer;
export function toBuffer(hash: bigint, bits: HashBits): Buffer;

/** `'xxh3'` is XXH3 64-bit; `'xxh128'` XXH3 128-bit. */
export type Algorithm = 'xxh32' | 'xxh64' | 'xxh3' | 'xxh128';

/** A seed of the algorithm's type, or (XXH3 only) a secret of exactly 192 bytes; not both. */
export type HashOptions<A extends Algorithm> = A extends 'xxh32'
  ? { seed?: number | null }
  : A extends 'xxh64'
    ? { seed?: bigint | null }
    : { seed?: bigint | null; secret?: undefined } | { seed?: undefined; secret: Uint8Array };

/** An `AbortSignal` (Node's or the web's; declared by shape, so that these declarations need no DOM types). */
export interface AbortSignalLike {
  readonly aborted: boolean;
  readonly reason?: unknown;
  addEventListener(type: 'abort', listener: () => void, options?: { once?: boolean }): void;
  removeEventListener(type: 'abort', listener: () => void): void;
}

/** Also a `signal` that cancels the call: it rejects with an `AbortError` and closes what it opened. */
export type StreamOptions<A extends Algorithm> = HashOptions<A> & { signal?: AbortSignalLike | null };

/**
 * For files, also the size of each read, 1 byte to 1 GiB (default 512 KiB; a file smaller than that is read
 * in one read into a buffer sized to it), and the signal.
 */
export type FileOptions<A extends Algorithm> = StreamOptions<A> & { chunkSize?: number };

/** XXH32 gives a number, the others a BigInt. */
export type HashOf<A extends Algorithm> = A extends 'xxh32' ? number : bigint;

/**
 * Hashes a file in bounded memory: a small file in one read on libuv's thread pool, a large one reading
 * ahead while hashing, in buffers from one budget of 64 MiB (process-wide where the extra add-on is native
 * and has file batches; per thread on the WebAssembly backend and on Windows); a FIFO polled through the
 * event loop, waiting for its first writer.
 * Rejects with the file system's own error, `ERR_XXHASH_FILE_CHANGED` for a regular file whose size or
 * modification time changed while it was read, `ERR_XXHASH_NO_MEMORY` when a buffer cannot be had, or
 * an `AbortError`: never with a partial hash.
 */
export function hashFile<A extends Algorithm>(
  path: string | Uint8Array,
  algorithm: A,
  options?: FileOptions<A> | null,
): Promise<HashOf<A>>;

/** The same with blocking reads, for scripts (no signal). Throws as `hashFile` rejects. */
export function hashFileSync<A extends Algorithm>(
  path: string | Uint8Array,
  algorithm: A,
  options?: (HashOptions<A> & { chunkSize?: number }) | null,
): HashOf<A>;

/**
 * Hashes everything a readable stream (any async iterable: a Node.js Readable, a web ReadableStream,
 * an async generator) gives: Buffers and Uint8Arrays as their bytes, strings as their UTF-8 bytes.
 * Rejects with the stream's own error, `ERR_STREAM_ALREADY_FINISHED` for a Node.js stream already ended
 * or destroyed, or an `AbortError`: never with a partial hash.
 */
export function hashStream<A extends Algorithm>(
  readable: AsyncIterable<Uint8Array | string> | ReadableStream<Uint8Array | string>,
  algorithm: A,
  options?: StreamOptions<A> | null,
): Promise<HashOf<A>>;

/**
 * Hashes the bytes of a `Blob` or `File` (the web's or Node's), read through its `stream()`, with the options
 * and the errors of `hashStream`.
 */
export function hashBlob<A extends Algorithm>(
  blob: Blob,
  algorithm: A,
  options?: StreamOptions<A> | null,
): Promise<HashOf<A>>;

/**
 * Why a file gave no hash: the file system's own error (`code` 'ENOENT', 'EACCES', 'EISDIR'…, with `errno`,
 * `syscall` and `path`), or `ERR_XXHASH_FILE_CHANGED` / `ERR_XXHASH_NO_MEMORY` (with `path`).
 */
export interface FileError extends Error {
  code: string;
  path?: string | Uint8Array;
  errno?: number;
  syscall?: string;
}

/** One file's result from `hashFiles`: its hash, or the error `hashFile` would have rejected with. */
export type FileResult<A extends Algorithm, P = string | Uint8Array> =
  | { path: P; hash: HashOf<A>; error?: undefined }
  | { path: P; hash?: undefined; error: FileError };

/**
 * Hashes many files, at most `concurrency` of them (1 to 1024, default 4; 16 on the WebAssembly backend
 * and Windows) open and being read at once: one
 * result per path, in the order given. An abort rejects the iteration; an abort or a loop left early closes
 * every file the call opened before the iteration settles.
 */
export function hashFiles<A extends Algorithm, P extends string | Uint8Array>(
  paths: Iterable<P> | AsyncIterable<P>,
  algorithm: A,
  options?: (FileOptions<A> & { concurrency?: number }) | null,
): AsyncIterable<FileResult<A, P>>;

/** What a crypto-style hasher takes: a string, or any view of bytes (a Buffer, any TypedArray, a DataView). */
export type HashData = string | ArrayBufferView;

/** How `update` reads a string, as node:crypto's does; any other encoding (or none) reads it as UTF-8. */
export type InputEncoding =
  | 'utf8' | 'utf-8' | 'hex' | 'base64' | 'base64url' | 'latin1' | 'binary' | 'ascii' | 'ucs2' | 'ucs-2' | 'utf16le' | 'utf-16le';

/** The string forms `digest` gives, as node:crypto's; any other encoding gives the bytes. */
export type DigestEncoding = 'hex' | 'base64' | 'base64url' | 'latin1' | 'binary' | 'utf8' | 'ascii' | 'ucs2' | 'utf16le';

/** Options of the stream a hasher is (`highWaterMark` and the like), passed on as crypto passes them. */
export type TransformOptions = { [option: string]: unknown };

/** A seed of the algorithm's type (XXH32: 0 to 2^32 - 1; the others: 0n to 2n ** 64n - 1n) or, for XXH3, a 192-byte secret. */
export type CryptoHashOptions<A extends Algorithm> = HashOptions<A> &
  (A extends 'xxh32' | 'xxh64' ? { secret?: undefined } : unknown) &
  TransformOptions;

/**
 * A hasher that behaves as node:crypto's Hash: a `stream.Transform`, whose readable side gives the digest's
 * bytes once the writable side ends. Assignable where a `crypto.Hash`-shaped class is asked for (webpack's
 * `output.hashFunction`).
 */
export abstract class XxHash<A extends Algorithm = Algorithm> extends Transform {
  protected constructor();
  /** The algorithm's name, as `createHash` takes it. */
  readonly algorithm: A;
  /** Feeds `data`; returns this hasher. Throws `ERR_CRYPTO_HASH_FINALIZED` after `digest`. */
  update(data: HashData, inputEncoding: InputEncoding): this;
  // Apart from the one above, so that the class is assignable where crypto's Hash type is asked for: an
  // optional encoding's `undefined` would not match the (data, encoding: string) form there.
  update(data: HashData, inputEncoding?: InputEncoding): this;
  /** The canonical (big-endian) bytes, in a Buffer. Finalises the hasher. */
  digest(): Buffer;
  /** The canonical bytes as a string: `'hex'` is what `xxhsum` prints. Finalises the hasher. */
  digest(encoding: DigestEncoding): string;
  /** An independent hasher in the same state; `options` are its stream's. */
  copy(options?: TransformOptions): this;
  /** The state as bytes that `restore` continues from (a secret is not in them, only its fingerprint). */
  save(): Buffer;
}
/** XXH32, digest 4 bytes. */
export class Xxh32Hash extends XxHash<'xxh32'> {
  constructor(options?: CryptoHashOptions<'xxh32'> | null);
}
/** XXH64, digest 8 bytes; webpack's `output.hashFunction: Xxh64Hash` gives its built-in 'xxhash64' names. */
export class Xxh64Hash extends XxHash<'xxh64'> {
  constructor(options?: CryptoHashOptions<'xxh64'> | null);
}
/** XXH3 64-bit, digest 8 bytes. */
export class Xxh3Hash extends XxHash<'xxh3'> {
  constructor(options?: CryptoHashOptions<'xxh3'> | null);
}
/** XXH3 128-bit, digest 16 bytes. */
export class Xxh128Hash extends XxHash<'xxh128'> {
  constructor(options?: CryptoHashOptions<'xxh128'> | null);
}

/** The class of each algorithm's hasher. */
export type HasherOf<A extends Algorithm> = A extends 'xxh32'
  ? Xxh32Hash
  : A extends 'xxh64'
    ? Xxh64Hash
    : A extends 'xxh3'
      ? Xxh3Hash
      : Xxh128Hash;

/** As `crypto.createHash`, for `'xxh32' | 'xxh64' | 'xxh3' | 'xxh128'`. */
export function createHash<A extends Algorithm>(algorithm: A, options?: CryptoHashOptions<A> | null): HasherOf<A>;

/** A hasher from `save()`'s bytes, going on where it stopped. Throws `ERR_XXHASH_INVALID_STATE` for bytes it refuses. */
export function restore<A extends Algorithm>(
  state: ArrayBufferView,
  options: { algorithm: A; secret?: ArrayBufferView | null } & TransformOptions,
): HasherOf<A>;
export function restore(state: ArrayBufferView, options?: ({ secret?: ArrayBufferView | null } & TransformOptions) | null): XxHash;

/** The forms of a one-shot `hash`: canonical hex, base64 (padded), base64url (unpadded), or the canonical bytes. */
export type OutputEncoding = 'hex' | 'base64' | 'base64url' | 'buffer';

/** One-shot hash as a string (hex, base64, base64url). A one-shot secret may be 136 bytes or more. */
export function hash<A extends Algorithm>(
  input: HashInput,
  algorithm: A,
  options: HashOptions<A> & { encoding: 'hex' | 'base64' | 'base64url' },
): string;
/** One-shot hash as its canonical bytes, in a Buffer. */
export function hash<A extends Algorithm>(input: HashInput, algorithm: A, options: HashOptions<A> & { encoding: 'buffer' }): Buffer;
/** One-shot hash as today: a number for XXH32, a BigInt for the others. */
export function hash<A extends Algorithm>(
  input: HashInput,
  algorithm: A,
  options?: (HashOptions<A> & { encoding?: undefined }) | null,
): HashOf<A>;

/**
 * Which backend runs the module in this thread: 'native' (both add-ons native), 'wasm' (both the WebAssembly
 * build) or 'mixed' (the main add-on native, the extra one fell back to WebAssembly, after a warning).
 */
export const backend: 'native' | 'wasm' | 'mixed';
