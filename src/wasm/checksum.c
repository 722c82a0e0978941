/* XXH3-128 alone, as a module of its own: what the loader checks a prebuilt
 * add-on with before the system's loader sees it, and what prebuild.js
 * writes its checksums with (lib/backend/checksums.js). It is compiled on
 * every require() of the package, so it is kept under 10 KB, where the
 * backend's module is 80 KB.
 *
 * Up to 240 bytes, xxhash.h's own code hashes. Longer inputs (every add-on)
 * take this file's stripe loop, written for how V8 runs it. V8 compiles a
 * function with its baseline compiler (Liftoff) when first called, and once
 * the function has run about 1.8 MB of that code (--wasm-tiering-budget),
 * recompiles it in the background with its optimising one; a process that
 * ends soon after then waits for that compile at exit (2 ms for xxhash.h's
 * inlined loop, 0.2 ms for a loop of a few hundred bytes). So the loop
 * does little per stripe (the 32x32-bit products on zero-extended lanes, no
 * shuffle, which Liftoff makes long code of; the input words, which XXH3
 * adds to the other lane of their pair, summed in place and swapped into the
 * accumulators once per block), and it comes in four copies, each taking
 * every fourth block, so that both add-ons of a platform (600 KB, on x64)
 * are hashed before any copy has run enough to be recompiled.
 *
 * JavaScript hashes a file a window at a time (begin, blocks, finish), so
 * that it touches few fresh pages of memory, each a page fault; xxh128 hashes
 * an input whole. Both give where the result is: the low 64 bits, then the
 * high 64. */
#include <stddef.h>
#include <stdint.h>

#define XXH_INLINE_ALL
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <wasm_simd128.h>

#define EXPORT(name) __attribute__((export_name(#name), visibility("default")))

typedef uint32_t addr_t;
#define AT(type, a) ((type)(uintptr_t)(a))

/* Stripes per block with the default secret, and a block's size. */
#define STRIPES ((sizeof(XXH3_kSecret) - XXH_STRIPE_LEN) / XXH_SECRET_CONSUME_RATE)
#define BLOCK (STRIPES * XXH_STRIPE_LEN)

static uint64_t result[2];

/* `n` stripes of `in` into the accumulators, the stripe i with the secret at
 * key + 8 i: acc[j] += lo32(k) * hi32(k), k = in[j] ^ key[j], for each 64-bit
 * lane j; in[j] itself is added to sums[j], which settle() moves to
 * acc[j ^ 1]. */
static inline __attribute__((always_inline)) void stripes(uint64_t* XXH_RESTRICT acc, v128_t* XXH_RESTRICT sums,
                                                          const uint8_t* XXH_RESTRICT in,
                                                          const uint8_t* XXH_RESTRICT key, size_t n) {
  v128_t a0 = wasm_v128_load(acc), a1 = wasm_v128_load(acc + 2), a2 = wasm_v128_load(acc + 4), a3 = wasm_v128_load(acc + 6);
  v128_t s0 = sums[0], s1 = sums[1], s2 = sums[2], s3 = sums[3];
  const v128_t low = wasm_i64x2_splat(0xffffffffu);
  for (size_t i = 0; i < n; i++, in += XXH_STRIPE_LEN, key += XXH_SECRET_CONSUME_RATE) {
    v128_t x0 = wasm_v128_load(in), x1 = wasm_v128_load(in + 16), x2 = wasm_v128_load(in + 32), x3 = wasm_v128_load(in + 48);
    v128_t k0 = wasm_v128_xor(x0, wasm_v128_load(key)), k1 = wasm_v128_xor(x1, wasm_v128_load(key + 16));
    v128_t k2 = wasm_v128_xor(x2, wasm_v128_load(key + 32)), k3 = wasm_v128_xor(x3, wasm_v128_load(key + 48));
    a0 = wasm_i64x2_add(a0, wasm_i64x2_mul(wasm_v128_and(k0, low), wasm_u64x2_shr(k0, 32)));
    a1 = wasm_i64x2_add(a1, wasm_i64x2_mul(wasm_v128_and(k1, low), wasm_u64x2_shr(k1, 32)));
    a2 = wasm_i64x2_add(a2, wasm_i64x2_mul(wasm_v128_and(k2, low), wasm_u64x2_shr(k2, 32)));
    a3 = wasm_i64x2_add(a3, wasm_i64x2_mul(wasm_v128_and(k3, low), wasm_u64x2_shr(k3, 32)));
    s0 = wasm_i64x2_add(s0, x0);
    s1 = wasm_i64x2_add(s1, x1);
    s2 = wasm_i64x2_add(s2, x2);
    s3 = wasm_i64x2_add(s3, x3);
  }
  wasm_v128_store(acc, a0);
  wasm_v128_store(acc + 2, a1);
  wasm_v128_store(acc + 4, a2);
  wasm_v128_store(acc + 6, a3);
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
  sums[3] = s3;
}

/* The loop's four copies, a function each (V8 counts a function's run time
 * per function), and which takes block n. */
typedef void stripes_fn(uint64_t*, v128_t*, const uint8_t*, const uint8_t*, size_t);
#define COPY(name)                                                                                    \
  XXH_NO_INLINE void name(uint64_t* XXH_RESTRICT acc, v128_t* XXH_RESTRICT sums, const uint8_t* XXH_RESTRICT in, \
                          const uint8_t* XXH_RESTRICT key, size_t n) {                               \
    stripes(acc, sums, in, key, n);                                                                   \
  }
COPY(stripes_0)
COPY(stripes_1)
COPY(stripes_2)
COPY(stripes_3)
#undef COPY
static stripes_fn* const copies[4] = {stripes_0, stripes_1, stripes_2, stripes_3};

/* The summed input words into the accumulators, each pair's lanes swapped. */
static void settle(uint64_t* acc, v128_t* sums) {
  for (int i = 0; i < 4; i++) {
    wasm_v128_store(acc + 2 * i, wasm_i64x2_add(wasm_v128_load(acc + 2 * i), wasm_i64x2_shuffle(sums[i], sums[i], 1, 0)));
    sums[i] = wasm_i64x2_splat(0);
  }
}

/* A long input's hash, fed whole blocks, then its tail: xxhash.h's
 * XXH3_hashLong_128b_internal over the copies of stripes(), with the default
 * secret, cut where a window ends. */
static XXH_ALIGN(16) uint64_t state_acc[XXH_ACC_NB];
static v128_t state_sums[4];
static size_t blocks_done;

EXPORT(begin) void begin(void) {
  static const uint64_t init[XXH_ACC_NB] = XXH3_INIT_ACC;
  memcpy(state_acc, init, sizeof(state_acc));
  for (int i = 0; i < 4; i++) state_sums[i] = wasm_i64x2_splat(0);
  blocks_done = 0;
}

/* `n` blocks of 1 KiB at `in`. */
EXPORT(blocks) void blocks(addr_t in, uint32_t n) {
  const uint8_t* p = AT(const uint8_t*, in);
  for (uint32_t i = 0; i < n; i++, p += BLOCK, blocks_done++) {
    copies[blocks_done % 4](state_acc, state_sums, p, XXH3_kSecret, STRIPES);
    settle(state_acc, state_sums);
    XXH3_scrambleAcc_scalar(state_acc, XXH3_kSecret + sizeof(XXH3_kSecret) - XXH_STRIPE_LEN);
  }
}

/* The last 1 to 1024 bytes, `len` at `in`, of an input of `total` bytes
 * (more than 240); the 64 bytes before `in` must be the input's too, since
 * the last stripe may reach back into them. */
EXPORT(finish) addr_t finish(addr_t in, uint32_t len, uint32_t total) {
  const uint8_t* p = AT(const uint8_t*, in);
  const uint8_t* key = XXH3_kSecret;
  copies[blocks_done % 4](state_acc, state_sums, p, key, (len - 1) / XXH_STRIPE_LEN);
  copies[blocks_done % 4](state_acc, state_sums, p + len - XXH_STRIPE_LEN, key + sizeof(XXH3_kSecret) - XXH_STRIPE_LEN - XXH_SECRET_LASTACC_START, 1);
  settle(state_acc, state_sums);
  result[0] = XXH3_mergeAccs(state_acc, key + XXH_SECRET_MERGEACCS_START, (uint64_t)total * XXH_PRIME64_1);
  result[1] = XXH3_mergeAccs(state_acc, key + sizeof(XXH3_kSecret) - sizeof(state_acc) - XXH_SECRET_MERGEACCS_START,
                             ~((uint64_t)total * XXH_PRIME64_2));
  return (addr_t)(uintptr_t)result;
}

static XXH128_hash_t long128(const void* XXH_RESTRICT input, size_t len, XXH64_hash_t seed, const void* XXH_RESTRICT secret,
                             size_t secret_len) {
  (void)seed;
  (void)secret;
  (void)secret_len;
  addr_t in = (addr_t)(uintptr_t)input;
  uint32_t whole = (uint32_t)((len - 1) / BLOCK);
  begin();
  blocks(in, whole);
  finish(in + whole * BLOCK, (uint32_t)(len - whole * BLOCK), (uint32_t)len);
  XXH128_hash_t h = {result[0], result[1]};
  return h;
}

/* Short inputs apart: V8 compiles a function when it is first called, and
 * an add-on's check then compiles none of this. */
XXH_NO_INLINE XXH128_hash_t short128(const uint8_t* in, size_t len) {
  return XXH3_128bits_internal(in, len, 0, XXH3_kSecret, sizeof(XXH3_kSecret), long128);
}

EXPORT(xxh128) addr_t xxh128(addr_t in, uint32_t len) {
  const uint8_t* p = AT(const uint8_t*, in);
  XXH128_hash_t h = len > XXH3_MIDSIZE_MAX ? long128(p, len, 0, XXH3_kSecret, sizeof(XXH3_kSecret)) : short128(p, len);
  result[0] = h.low64;
  result[1] = h.high64;
  return (addr_t)(uintptr_t)result;
}
