/** Bytes to hash: a string is hashed as its UTF-8 encoding; a Uint8Array (a Buffer included) as the bytes of its view. */
export type HashInput = string | Uint8Array;

/**
 * XXH32 of `input`. `seed` is an unsigned 32-bit number (converted like `>>> 0`); absent, `undefined` or `null` mean 0.
 * @returns the hash, 0 to 2^32 - 1
 */
export function xxh32(input: HashInput, seed?: number | null): number;

/**
 * XXH64 of `input`. `seed` is the lowest 64 bits of the BigInt's magnitude (the sign is ignored); absent means 0n.
 * @returns the hash, 0n to 2n ** 64n - 1n
 */
export function xxh64(input: HashInput, seed?: bigint | null): bigint;

/** Streaming XXH32: `update` any number of times, `digest` at any moment. */
export class Xxh32 {
  constructor(seed?: number | null);
  /** Feeds `input`; returns this hasher, so calls chain. */
  update(input: HashInput): this;
  /** The hash of everything fed since construction or the last reset; the state is not changed. */
  digest(): number;
  /** Starts a new stream with `seed` (0 when absent; the constructor's seed is not reused). */
  reset(seed?: number | null): void;
}

/** Streaming XXH64. */
export class Xxh64 {
  constructor(seed?: bigint | null);
  update(input: HashInput): this;
  digest(): bigint;
  /** Starts a new stream with `seed` (0n when absent; the constructor's seed is not reused). */
  reset(seed?: bigint | null): void;
}

export namespace xxh3 {
  /** XXH3 64-bit with a seed (absent means 0n, the unseeded XXH3). */
  function xxh64(input: HashInput, seed?: bigint | null): bigint;
  /** XXH3 64-bit with a custom secret of at least 136 bytes. */
  function xxh64WithSecret(input: HashInput, secret: Uint8Array): bigint;
  /** XXH3 128-bit with a seed; the result is high * 2n ** 64n + low. */
  function xxh128(input: HashInput, seed?: bigint | null): bigint;
  /** XXH3 128-bit with a custom secret of at least 136 bytes. */
  function xxh128WithSecret(input: HashInput, secret: Uint8Array): bigint;

  /** Streaming XXH3 64-bit. Instances come from `withSeed` and `withSecret`; `new Xxh3()` throws. */
  class Xxh3 {
    private constructor();
    static withSeed(seed?: bigint | null): Xxh3;
    /** `secret` must be exactly 192 bytes; it is copied. */
    static withSecret(secret: Uint8Array): Xxh3;
    update(input: HashInput): this;
    digest(): bigint;
    /** Back to the state the factory made: the same seed or secret. */
    reset(): void;
  }
}
