/* XXH3 for long inputs, one-shot and streaming, around one stripe loop that
 * keeps the accumulators in four SIMD128 vectors across all the stripes it
 * is given (xxhash.h has no wasm code; its own loops call the accumulate step
 * once per stripe, through a function pointer wherever it is not inlined, as
 * at -Oz, and keep the accumulators in memory). The bookkeeping of blocks,
 * the buffer and the digest is xxhash.h's, step for step, so a state holds
 * exactly what XXH3_update leaves (saved states depend on it). Inputs up to
 * 240 bytes go to xxhash.h's own code. Built without XXH_WASM_SIMD_ACC, the
 * loop runs xxhash.h's scalar steps instead (for comparing the two). */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wasm_simd128.h>

/* 64 bytes, as four vector loads and stores: a memcpy of a known size can
 * become memory.copy at -Oz, which V8 runs as a call out of the module. */
static inline __attribute__((always_inline)) void xxh3_wasm_copy64(void* XXH_RESTRICT to, const void* XXH_RESTRICT from) {
  for (int i = 0; i < 4; i++) wasm_v128_store((uint8_t*)to + 16 * i, wasm_v128_load((const uint8_t*)from + 16 * i));
}

#ifdef XXH_WASM_SIMD_ACC

/* Two of a stripe's 64-bit lanes i: acc[i ^ 1] += in[i];
 * acc[i] += lo32(k) * hi32(k), with k = in[i] ^ secret[i]. */
static inline __attribute__((always_inline)) v128_t xxh3_wasm_lanes(v128_t acc, const uint8_t* in,
                                                                    const uint8_t* key) {
  v128_t data = wasm_v128_load(in);
  v128_t k = wasm_v128_xor(data, wasm_v128_load(key));
  v128_t product = wasm_u64x2_extmul_low_u32x4(wasm_i32x4_shuffle(k, k, 0, 2, 0, 2), wasm_i32x4_shuffle(k, k, 1, 3, 1, 3));
  return wasm_i64x2_add(acc, wasm_i64x2_add(product, wasm_i64x2_shuffle(data, data, 1, 0)));
}

/* `stripes` stripes of 64 bytes, the secret advancing 8 bytes a stripe.
 * One copy of it, called once per block at most. */
static __attribute__((noinline)) void xxh3_wasm_accumulate(uint64_t* XXH_RESTRICT acc, const uint8_t* XXH_RESTRICT in,
                                                           const uint8_t* XXH_RESTRICT secret, size_t stripes) {
  v128_t a0 = wasm_v128_load(acc), a1 = wasm_v128_load(acc + 2);
  v128_t a2 = wasm_v128_load(acc + 4), a3 = wasm_v128_load(acc + 6);
  for (; stripes != 0; stripes--, in += XXH_STRIPE_LEN, secret += XXH_SECRET_CONSUME_RATE) {
    a0 = xxh3_wasm_lanes(a0, in, secret);
    a1 = xxh3_wasm_lanes(a1, in + 16, secret + 16);
    a2 = xxh3_wasm_lanes(a2, in + 32, secret + 32);
    a3 = xxh3_wasm_lanes(a3, in + 48, secret + 48);
  }
  wasm_v128_store(acc, a0);
  wasm_v128_store(acc + 2, a1);
  wasm_v128_store(acc + 4, a2);
  wasm_v128_store(acc + 6, a3);
}

/* acc = (acc ^ (acc >> 47) ^ secret) * PRIME32_1, modulo 2^64. */
static void xxh3_wasm_scramble(uint64_t* XXH_RESTRICT acc, const uint8_t* XXH_RESTRICT secret) {
  const v128_t prime = wasm_i64x2_splat(XXH_PRIME32_1);
  for (int i = 0; i < 4; i++) {
    v128_t x = wasm_v128_load(acc + 2 * i);
    x = wasm_v128_xor(x, wasm_u64x2_shr(x, 47));
    x = wasm_v128_xor(x, wasm_v128_load(secret + 16 * i));
    wasm_v128_store(acc + 2 * i, wasm_i64x2_mul(x, prime));
  }
}
#else
static void xxh3_wasm_accumulate(uint64_t* XXH_RESTRICT acc, const uint8_t* XXH_RESTRICT in,
                                 const uint8_t* XXH_RESTRICT secret, size_t stripes) {
  for (; stripes != 0; stripes--, in += XXH_STRIPE_LEN, secret += XXH_SECRET_CONSUME_RATE) {
    XXH3_accumulate_512(acc, in, secret);
  }
}
#define xxh3_wasm_scramble XXH3_scrambleAcc
#endif

/* `stripes` stripes into acc, *so_far of the current block done before them,
 * the accumulators scrambled at each block's end: what xxhash.h's
 * XXH3_consumeStripes does, for any number of stripes. */
static void xxh3_simd_consume(uint64_t* acc, size_t* so_far, size_t per_block, const uint8_t* in, size_t stripes,
                              const uint8_t* secret, size_t secret_limit) {
  while (stripes != 0) {
    size_t n = per_block - *so_far < stripes ? per_block - *so_far : stripes;
    xxh3_wasm_accumulate(acc, in, secret + *so_far * XXH_SECRET_CONSUME_RATE, n);
    in += n * XXH_STRIPE_LEN;
    stripes -= n;
    *so_far += n;
    if (*so_far == per_block) {
      xxh3_wasm_scramble(acc, secret + secret_limit);
      *so_far = 0;
    }
  }
}

/* The accumulators of a whole input of more than 240 bytes. */
static void xxh3_wasm_long(uint64_t* acc, const uint8_t* in, size_t len, const uint8_t* secret, size_t secret_size) {
  static const uint64_t init[XXH_ACC_NB] = XXH3_INIT_ACC;
  xxh3_wasm_copy64(acc, init);
  size_t so_far = 0;
  size_t limit = secret_size - XXH_STRIPE_LEN;
  xxh3_simd_consume(acc, &so_far, limit / XXH_SECRET_CONSUME_RATE, in, (len - 1) / XXH_STRIPE_LEN, secret, limit);
  xxh3_wasm_accumulate(acc, in + len - XXH_STRIPE_LEN, secret + limit - XXH_SECRET_LASTACC_START, 1);
}

/* XXH3_mergeAccs, with the 64x64-bit product inline: at -Oz xxhash.h's is
 * two calls deep, and returns through memory; where xxhash.h's is inlined,
 * as at -O3, it is as fast. */
#ifdef __OPTIMIZE_SIZE__
static inline __attribute__((always_inline)) uint64_t xxh3_wasm_fold64(uint64_t a, uint64_t b) {
  uint64_t lo_lo = (a & 0xFFFFFFFF) * (b & 0xFFFFFFFF);
  uint64_t hi_lo = (a >> 32) * (b & 0xFFFFFFFF);
  uint64_t lo_hi = (a & 0xFFFFFFFF) * (b >> 32);
  uint64_t hi_hi = (a >> 32) * (b >> 32);
  uint64_t cross = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFF) + lo_hi;
  uint64_t upper = (hi_lo >> 32) + (cross >> 32) + hi_hi;
  uint64_t lower = (cross << 32) | (lo_lo & 0xFFFFFFFF);
  return lower ^ upper;
}

static uint64_t xxh3_wasm_merge(const uint64_t* acc, const uint8_t* secret, uint64_t start) {
  for (int i = 0; i < 4; i++) {
    uint64_t key[2];
    memcpy(key, secret + 16 * i, sizeof key);
    start += xxh3_wasm_fold64(acc[2 * i] ^ key[0], acc[2 * i + 1] ^ key[1]);
  }
  return XXH3_avalanche(start);
}
#else
#define xxh3_wasm_merge XXH3_mergeAccs
#endif

/* The accumulators of a long input, hashed with `secret`, or for a nonzero
 * seed with the default secret derived from it into `custom`: returns the
 * secret used, its size left in *secret_size. */
static const uint8_t* xxh3_wasm_long_acc(uint64_t* acc, const void* XXH_RESTRICT in, size_t len, XXH64_hash_t seed,
                                         const uint8_t* secret, size_t* secret_size, uint8_t* custom) {
  if (seed != 0) {
    XXH3_initCustomSecret(custom, seed);
    secret = custom;
    *secret_size = XXH_SECRET_DEFAULT_SIZE;
  }
  xxh3_wasm_long(acc, (const uint8_t*)in, len, secret, *secret_size);
  return secret;
}

/* xxhash.h's one-shot code calls these past 240 bytes: with a seed (and the
 * default secret), or with a secret (and seed 0). */
static XXH64_hash_t xxh3_wasm_long64(const void* XXH_RESTRICT in, size_t len, XXH64_hash_t seed,
                                     const xxh_u8* XXH_RESTRICT secret, size_t secret_size) {
  uint64_t acc[XXH_ACC_NB];
  uint8_t custom[XXH_SECRET_DEFAULT_SIZE];
  secret = xxh3_wasm_long_acc(acc, in, len, seed, secret, &secret_size, custom);
  return xxh3_wasm_merge(acc, secret + XXH_SECRET_MERGEACCS_START, (uint64_t)len * XXH_PRIME64_1);
}

/* The 128-bit merge of acc, for `len` bytes hashed with a secret of
 * `secret_size` bytes. */
static XXH128_hash_t xxh3_wasm_merge128(const uint64_t* acc, uint64_t len, const uint8_t* secret, size_t secret_size) {
  XXH128_hash_t h;
  h.low64 = xxh3_wasm_merge(acc, secret + XXH_SECRET_MERGEACCS_START, len * XXH_PRIME64_1);
  h.high64 = xxh3_wasm_merge(acc, secret + secret_size - 64 - XXH_SECRET_MERGEACCS_START, ~(len * XXH_PRIME64_2));
  return h;
}

static XXH128_hash_t xxh3_wasm_long128(const void* XXH_RESTRICT in, size_t len, XXH64_hash_t seed,
                                       const void* XXH_RESTRICT secret, size_t secret_size) {
  uint64_t acc[XXH_ACC_NB];
  uint8_t custom[XXH_SECRET_DEFAULT_SIZE];
  const uint8_t* used = xxh3_wasm_long_acc(acc, in, len, seed, (const uint8_t*)secret, &secret_size, custom);
  return xxh3_wasm_merge128(acc, len, used, secret_size);
}

static uint64_t xxh3_simd_64_seed(const uint8_t* input, size_t len, uint64_t seed) {
  return XXH3_64bits_internal(input, len, seed, XXH3_kSecret, sizeof(XXH3_kSecret), xxh3_wasm_long64);
}

static uint64_t xxh3_simd_64_secret(const uint8_t* input, size_t len, const uint8_t* secret, size_t secret_len) {
  return XXH3_64bits_internal(input, len, 0, secret, secret_len, xxh3_wasm_long64);
}

static XXH128_hash_t xxh3_simd_128_seed(const uint8_t* input, size_t len, uint64_t seed) {
  return XXH3_128bits_internal(input, len, seed, XXH3_kSecret, sizeof(XXH3_kSecret), xxh3_wasm_long128);
}

static XXH128_hash_t xxh3_simd_128_secret(const uint8_t* input, size_t len, const uint8_t* secret,
                                          size_t secret_len) {
  return XXH3_128bits_internal(input, len, 0, secret, secret_len, xxh3_wasm_long128);
}

static const uint8_t* xxh3_wasm_secret(const XXH3_state_t* s) {
  return s->extSecret == NULL ? s->customSecret : s->extSecret;
}

/* XXH3_update: buffered while the buffer holds it all; else the buffer is
 * completed and consumed, then all but the last 1 to 64 bytes of a long
 * update (more than a block), or of a shorter one whole 256-byte pieces but
 * the last, and the stripe before what stays buffered kept at the buffer's
 * end (the digest's last stripe may reach back into it). */
static void xxh3_simd_update(XXH3_state_t* s, const uint8_t* in, size_t len) {
  const uint8_t* const end = in + len;
  const uint8_t* const secret = xxh3_wasm_secret(s);
  s->totalLen += len;
  if (s->bufferedSize + len <= XXH3_INTERNALBUFFER_SIZE) {
    memcpy(s->buffer + s->bufferedSize, in, len);
    s->bufferedSize += (XXH32_hash_t)len;
    return;
  }
  if (s->bufferedSize != 0) {
    size_t fill = XXH3_INTERNALBUFFER_SIZE - s->bufferedSize;
    memcpy(s->buffer + s->bufferedSize, in, fill);
    in += fill;
    xxh3_simd_consume(s->acc, &s->nbStripesSoFar, s->nbStripesPerBlock, s->buffer,
                      XXH3_INTERNALBUFFER_SIZE / XXH_STRIPE_LEN, secret, s->secretLimit);
  }
  size_t rest = (size_t)(end - in);
  size_t stripes = rest > s->nbStripesPerBlock * XXH_STRIPE_LEN ? (rest - 1) / XXH_STRIPE_LEN
                   : rest > XXH3_INTERNALBUFFER_SIZE
                       ? (rest - 1) / XXH3_INTERNALBUFFER_SIZE * (XXH3_INTERNALBUFFER_SIZE / XXH_STRIPE_LEN)
                       : 0;
  if (stripes != 0) {
    xxh3_simd_consume(s->acc, &s->nbStripesSoFar, s->nbStripesPerBlock, in, stripes, secret, s->secretLimit);
    in += stripes * XXH_STRIPE_LEN;
    xxh3_wasm_copy64(s->buffer + XXH3_INTERNALBUFFER_SIZE - XXH_STRIPE_LEN, in - XXH_STRIPE_LEN);
  }
  memcpy(s->buffer, in, (size_t)(end - in));
  s->bufferedSize = (XXH32_hash_t)(end - in);
}

/* XXH3_digest_long: the accumulators as they would be after the buffered
 * stripes and the last one, the state untouched. */
static void xxh3_wasm_digest_long(uint64_t* acc, const XXH3_state_t* s, const uint8_t* secret) {
  xxh3_wasm_copy64(acc, s->acc);
  const uint8_t* last = s->buffer + s->bufferedSize - XXH_STRIPE_LEN;
  uint8_t stripe[XXH_STRIPE_LEN];
  if (s->bufferedSize >= XXH_STRIPE_LEN) {
    size_t so_far = s->nbStripesSoFar;
    xxh3_simd_consume(acc, &so_far, s->nbStripesPerBlock, s->buffer, (s->bufferedSize - 1) / XXH_STRIPE_LEN, secret,
                      s->secretLimit);
  } else {
    size_t catchup = XXH_STRIPE_LEN - s->bufferedSize;
    memcpy(stripe, s->buffer + XXH3_INTERNALBUFFER_SIZE - catchup, catchup);
    memcpy(stripe + catchup, s->buffer, s->bufferedSize);
    last = stripe;
  }
  xxh3_wasm_accumulate(acc, last, secret + s->secretLimit - XXH_SECRET_LASTACC_START, 1);
}

/* XXH3_64bits_digest and XXH3_128bits_digest; a short input goes to the
 * one-shot code (the 64-bit digest asks whether a seed was set, the 128-bit
 * one whether it is non-zero, as xxhash.h's do). */
static uint64_t xxh3_simd_digest64(const XXH3_state_t* s) {
  const uint8_t* const secret = xxh3_wasm_secret(s);
  if (s->totalLen > XXH3_MIDSIZE_MAX) {
    uint64_t acc[XXH_ACC_NB];
    xxh3_wasm_digest_long(acc, s, secret);
    return xxh3_wasm_merge(acc, secret + XXH_SECRET_MERGEACCS_START, s->totalLen * XXH_PRIME64_1);
  }
  if (s->useSeed) return xxh3_simd_64_seed(s->buffer, (size_t)s->totalLen, s->seed);
  return xxh3_simd_64_secret(s->buffer, (size_t)s->totalLen, secret, s->secretLimit + XXH_STRIPE_LEN);
}

static XXH128_hash_t xxh3_simd_digest128(const XXH3_state_t* s) {
  const uint8_t* const secret = xxh3_wasm_secret(s);
  if (s->totalLen > XXH3_MIDSIZE_MAX) {
    uint64_t acc[XXH_ACC_NB];
    xxh3_wasm_digest_long(acc, s, secret);
    return xxh3_wasm_merge128(acc, s->totalLen, secret, s->secretLimit + XXH_STRIPE_LEN);
  }
  if (s->seed) return xxh3_simd_128_seed(s->buffer, (size_t)s->totalLen, s->seed);
  return xxh3_simd_128_secret(s->buffer, (size_t)s->totalLen, secret, s->secretLimit + XXH_STRIPE_LEN);
}
