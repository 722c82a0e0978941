/* The WebAssembly build of the module's hashing: xxhash.h compiled with no C
 * library and no imports. JavaScript (wasm/instance.js) owns the layout of the
 * memory past the data: it copies inputs and secrets there and passes their
 * addresses. Streaming states live where JavaScript says (a hasher's slot, or
 * the scratch state of a one-shot call fed in chunks), always at the same
 * address for a given state, since an XXH3 state with its own secret points
 * into itself. 64-bit seeds come in as i64; 64- and 128-bit results go to
 * `result`, where JavaScript reads them as unsigned.
 *
 * With XXH_WASM_LIGHT it is XXH32 and XXH64 alone (the web build's small
 * module, for an app that uses only those two): the same exports, less
 * XXH3's and the saved states'. */
#include <stddef.h>
#include <stdint.h>

#define XXH_INLINE_ALL
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#ifndef XXH_WASM_LIGHT
#include "xxh3_simd.h"
#endif

#define EXPORT(name) __attribute__((export_name(#name), visibility("default")))

typedef uint32_t addr_t;

#define AT(type, a) ((type)(uintptr_t)(a))

/* Where results are read from: the low 64 bits, then the high 64. */
static uint64_t result[2];

/* The states JavaScript places the streaming hashers' and the chunked
 * one-shot calls' states in. */
static XXH32_state_t states32[2];
static XXH64_state_t states64[2];
#ifndef XXH_WASM_LIGHT
static XXH3_state_t states3[2];
#endif

#ifndef XXH_WASM_LIGHT
static void put128(XXH128_hash_t h) {
  result[0] = h.low64;
  result[1] = h.high64;
}
#endif

EXPORT(result_addr) addr_t result_addr(void) { return (addr_t)(uintptr_t)result; }

/* Slot i (0: a hasher's, 1: a chunked one-shot's) of kind k (0: XXH32,
 * 1: XXH64, 2: XXH3), and its size. */
EXPORT(state_addr) addr_t state_addr(uint32_t kind, uint32_t i) {
  switch (kind) {
    case 0: return (addr_t)(uintptr_t)&states32[i];
#ifdef XXH_WASM_LIGHT
    default: return (addr_t)(uintptr_t)&states64[i];
#else
    case 1: return (addr_t)(uintptr_t)&states64[i];
    default: return (addr_t)(uintptr_t)&states3[i];
#endif
  }
}

EXPORT(state_size) uint32_t state_size(uint32_t kind) {
  switch (kind) {
    case 0: return sizeof(XXH32_state_t);
#ifdef XXH_WASM_LIGHT
    default: return sizeof(XXH64_state_t);
#else
    case 1: return sizeof(XXH64_state_t);
    default: return sizeof(XXH3_state_t);
#endif
  }
}

/* ---- one-shot ---------------------------------------------------------- */

EXPORT(h32) uint32_t h32(addr_t in, uint32_t len, uint32_t seed) { return XXH32(AT(const void*, in), len, seed); }

/* From 8 KiB on, XXH64's streaming loop runs faster in wasm than its one-shot
 * loop (`npm run bench -- --wasm`, XXH64 at 64 KiB), for the same value. */
EXPORT(h64) void h64(addr_t in, uint32_t len, uint64_t seed) {
  if (len >= 8192) {
    XXH64_state_t state;
    XXH64_reset(&state, seed);
    XXH64_update(&state, AT(const void*, in), len);
    result[0] = XXH64_digest(&state);
    return;
  }
  result[0] = XXH64(AT(const void*, in), len, seed);
}

#ifndef XXH_WASM_LIGHT
EXPORT(h3_64) void h3_64(addr_t in, uint32_t len, uint64_t seed) {
  result[0] = xxh3_simd_64_seed(AT(const uint8_t*, in), len, seed);
}

EXPORT(h3_64s) void h3_64s(addr_t in, uint32_t len, addr_t secret, uint32_t secret_len) {
  result[0] = xxh3_simd_64_secret(AT(const uint8_t*, in), len, AT(const uint8_t*, secret), secret_len);
}

EXPORT(h3_128) void h3_128(addr_t in, uint32_t len, uint64_t seed) {
  put128(xxh3_simd_128_seed(AT(const uint8_t*, in), len, seed));
}

EXPORT(h3_128s) void h3_128s(addr_t in, uint32_t len, addr_t secret, uint32_t secret_len) {
  put128(xxh3_simd_128_secret(AT(const uint8_t*, in), len, AT(const uint8_t*, secret), secret_len));
}
#endif

/* ---- streaming --------------------------------------------------------- */

EXPORT(s32_reset) void s32_reset(addr_t state, uint32_t seed) { XXH32_reset(AT(XXH32_state_t*, state), seed); }

/* xxhash.h's own loop: its four lanes as scalar rounds ran 1.2x faster in V8
 * at 1 MiB than the same rounds as one SIMD128 vector. */
EXPORT(s32_update) void s32_update(addr_t state, addr_t in, uint32_t len) {
  XXH32_update(AT(XXH32_state_t*, state), AT(const void*, in), len);
}
EXPORT(s32_digest) uint32_t s32_digest(addr_t state) { return XXH32_digest(AT(const XXH32_state_t*, state)); }

EXPORT(s64_reset) void s64_reset(addr_t state, uint64_t seed) { XXH64_reset(AT(XXH64_state_t*, state), seed); }
EXPORT(s64_update) void s64_update(addr_t state, addr_t in, uint32_t len) {
  XXH64_update(AT(XXH64_state_t*, state), AT(const void*, in), len);
}
EXPORT(s64_digest) void s64_digest(addr_t state) { result[0] = XXH64_digest(AT(const XXH64_state_t*, state)); }

#ifndef XXH_WASM_LIGHT
/* A fresh state: XXH3's seeded reset reads the seed and secret fields before
 * it sets them, so whatever the slot held before must not count. */
EXPORT(s3_reset_seed) void s3_reset_seed(addr_t state, uint64_t seed) {
  XXH3_state_t* s = AT(XXH3_state_t*, state);
  memset(s, 0, sizeof *s);
  XXH3_64bits_reset_withSeed(s, seed);
}

/* With the 192 bytes at `secret` as the state's own secret. */
EXPORT(s3_reset_own_secret) void s3_reset_own_secret(addr_t state, addr_t secret) {
  XXH3_state_t* s = AT(XXH3_state_t*, state);
  memset(s, 0, sizeof *s);
  memcpy(s->customSecret, AT(const void*, secret), sizeof s->customSecret);
  XXH3_64bits_reset_withSecret(s, s->customSecret, sizeof s->customSecret);
}

/* With an external secret of any length from the minimum on, which must stay
 * where it is until the digest (a chunked one-shot call's). */
EXPORT(s3_reset_secret) void s3_reset_secret(addr_t state, addr_t secret, uint32_t secret_len) {
  XXH3_state_t* s = AT(XXH3_state_t*, state);
  memset(s, 0, sizeof *s);
  XXH3_64bits_reset_withSecret(s, AT(const void*, secret), secret_len);
}

/* Back to what the factory made: the same seed, or the same own secret. */
EXPORT(s3_restart) void s3_restart(addr_t state) {
  XXH3_state_t* s = AT(XXH3_state_t*, state);
  if (s->extSecret == s->customSecret) {
    XXH3_64bits_reset_withSecret(s, s->customSecret, sizeof s->customSecret);
  } else {
    XXH3_64bits_reset_withSeed(s, s->seed);
  }
}

EXPORT(s3_update) void s3_update(addr_t state, addr_t in, uint32_t len) {
  xxh3_simd_update(AT(XXH3_state_t*, state), AT(const uint8_t*, in), len);
}
EXPORT(s3_digest64) void s3_digest64(addr_t state) { result[0] = xxh3_simd_digest64(AT(const XXH3_state_t*, state)); }
EXPORT(s3_digest128) void s3_digest128(addr_t state) { put128(xxh3_simd_digest128(AT(const XXH3_state_t*, state))); }

/* ---- the crypto-style Hasher's saved states ---------------------------- */

#include "saved_state_wasm.c"
#endif
