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

/**
 * The canonical (big-endian) bytes of a hash, in a new `Buffer` of 4, 8 or 16 bytes (typed as its base
 * class, so that these declarations need no Node.js types). Checks as `toHex`.
 */
export function toBuffer(hash: number, bits?: HashBits): Uint8Array;
export function toBuffer(hash: bigint, bits: HashBits): Uint8Array;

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
 * ahead while hashing, in buffers from one process-wide budget (64 MiB); a FIFO through the event loop.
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
  readable: AsyncIterable<Uint8Array | string>,
  algorithm: A,
  options?: StreamOptions<A> | null,
): Promise<HashOf<A>>;

/** One file's result from `hashFiles`: its hash, or the error `hashFile` would have rejected with. */
export type FileResult<A extends Algorithm, P = string | Uint8Array> =
  | { path: P; hash: HashOf<A>; error?: undefined }
  | { path: P; hash?: undefined; error: Error };

/**
 * Hashes many files, `concurrency` batches at once (1 to 1024, default 4) on libuv's thread pool: one result
 * per path, in the order given. An abort rejects the iteration and closes what was opened.
 */
export function hashFiles<A extends Algorithm, P extends string | Uint8Array>(
  paths: Iterable<P> | AsyncIterable<P>,
  algorithm: A,
  options?: (FileOptions<A> & { concurrency?: number }) | null,
): AsyncIterable<FileResult<A, P>>;
