/* XXH3 for long inputs with its stripe loop in wasm SIMD128, which xxhash.h
 * has no code for: the same accumulate and scramble steps as the scalar
 * code, two 64-bit lanes at a time, plugged into xxhash.h's own long-input
 * and streaming loops (the way its x86 dispatch plugs in SSE2 or AVX2).
 * Inputs up to 240 bytes never reach them. Built without XXH_WASM_SIMD_ACC,
 * the scalar steps are used throughout (for comparing the two). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef XXH_WASM_SIMD_ACC
#include <wasm_simd128.h>

/* For each 64-bit lane i: acc[i ^ 1] += in[i]; acc[i] += lo32(k) * hi32(k),
 * with k = in[i] ^ secret[i]. The lane swap is within one vector. */
static void xxh3_wasm_accumulate_512(void* XXH_RESTRICT acc, const void* XXH_RESTRICT input,
                                     const void* XXH_RESTRICT secret) {
  v128_t* const a = (v128_t*)acc;
  const uint8_t* const in = (const uint8_t*)input;
  const uint8_t* const key = (const uint8_t*)secret;
  for (int i = 0; i < 4; i++) {
    v128_t data = wasm_v128_load(in + 16 * i);
    v128_t k = wasm_v128_xor(data, wasm_v128_load(key + 16 * i));
    /* lanes 0 and 2 (the low halves) times lanes 1 and 3 (the high halves) */
    v128_t lo = wasm_i32x4_shuffle(k, k, 0, 2, 0, 2);
    v128_t hi = wasm_i32x4_shuffle(k, k, 1, 3, 1, 3);
    v128_t product = wasm_u64x2_extmul_low_u32x4(lo, hi);
    v128_t swapped = wasm_i64x2_shuffle(data, data, 1, 0);
    a[i] = wasm_i64x2_add(a[i], wasm_i64x2_add(product, swapped));
  }
}

/* acc = (acc ^ (acc >> 47) ^ secret) * PRIME32_1, modulo 2^64. */
static void xxh3_wasm_scramble(void* XXH_RESTRICT acc, const void* XXH_RESTRICT secret) {
  v128_t* const a = (v128_t*)acc;
  const uint8_t* const key = (const uint8_t*)secret;
  const v128_t prime = wasm_i64x2_splat(XXH_PRIME32_1);
  for (int i = 0; i < 4; i++) {
    v128_t x = a[i];
    x = wasm_v128_xor(x, wasm_u64x2_shr(x, 47));
    x = wasm_v128_xor(x, wasm_v128_load(key + 16 * i));
    a[i] = wasm_i64x2_mul(x, prime);
  }
}

#define XXH3_WASM_ACC xxh3_wasm_accumulate_512
#define XXH3_WASM_SCRAMBLE xxh3_wasm_scramble
#else
#define XXH3_WASM_ACC XXH3_accumulate_512
#define XXH3_WASM_SCRAMBLE XXH3_scrambleAcc
#endif

XXH_NO_INLINE XXH64_hash_t xxh3_wasm_long64_seed(const void* XXH_RESTRICT input, size_t len, XXH64_hash_t seed,
                                                 const xxh_u8* XXH_RESTRICT secret, size_t secret_len) {
  (void)secret;
  (void)secret_len;
  return XXH3_hashLong_64b_withSeed_internal(input, len, seed, XXH3_WASM_ACC, XXH3_WASM_SCRAMBLE,
                                             XXH3_initCustomSecret);
}

XXH_NO_INLINE XXH64_hash_t xxh3_wasm_long64_secret(const void* XXH_RESTRICT input, size_t len, XXH64_hash_t seed,
                                                   const xxh_u8* XXH_RESTRICT secret, size_t secret_len) {
  (void)seed;
  return XXH3_hashLong_64b_internal(input, len, secret, secret_len, XXH3_WASM_ACC, XXH3_WASM_SCRAMBLE);
}

XXH_NO_INLINE XXH128_hash_t xxh3_wasm_long128_seed(const void* XXH_RESTRICT input, size_t len, XXH64_hash_t seed,
                                                   const void* XXH_RESTRICT secret, size_t secret_len) {
  (void)secret;
  (void)secret_len;
  return XXH3_hashLong_128b_withSeed_internal(input, len, seed, XXH3_WASM_ACC, XXH3_WASM_SCRAMBLE,
                                              XXH3_initCustomSecret);
}

XXH_NO_INLINE XXH128_hash_t xxh3_wasm_long128_secret(const void* XXH_RESTRICT input, size_t len, XXH64_hash_t seed,
                                                     const void* XXH_RESTRICT secret, size_t secret_len) {
  (void)seed;
  return XXH3_hashLong_128b_internal(input, len, (const xxh_u8*)secret, secret_len, XXH3_WASM_ACC,
                                     XXH3_WASM_SCRAMBLE);
}

static inline uint64_t xxh3_simd_64_seed(const uint8_t* input, size_t len, uint64_t seed) {
  return XXH3_64bits_internal(input, len, seed, XXH3_kSecret, sizeof(XXH3_kSecret), xxh3_wasm_long64_seed);
}

static inline uint64_t xxh3_simd_64_secret(const uint8_t* input, size_t len, const uint8_t* secret,
                                           size_t secret_len) {
  return XXH3_64bits_internal(input, len, 0, secret, secret_len, xxh3_wasm_long64_secret);
}

static inline XXH128_hash_t xxh3_simd_128_seed(const uint8_t* input, size_t len, uint64_t seed) {
  return XXH3_128bits_internal(input, len, seed, XXH3_kSecret, sizeof(XXH3_kSecret), xxh3_wasm_long128_seed);
}

static inline XXH128_hash_t xxh3_simd_128_secret(const uint8_t* input, size_t len, const uint8_t* secret,
                                                 size_t secret_len) {
  return XXH3_128bits_internal(input, len, 0, secret, secret_len, xxh3_wasm_long128_secret);
}

static inline void xxh3_simd_update(XXH3_state_t* state, const uint8_t* input, size_t len) {
  XXH3_update(state, input, len, XXH3_WASM_ACC, XXH3_WASM_SCRAMBLE);
}
