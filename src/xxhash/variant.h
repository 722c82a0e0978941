/* The table of one XXH3 code path (SSE2, AVX2 or AVX-512 on x86-64, NEON on
 * AArch64, the header's own choice elsewhere). */
#ifndef XXH_ADDON_VARIANT_H
#define XXH_ADDON_VARIANT_H

#include <stddef.h>

#ifndef XXH_STATIC_LINKING_ONLY
#define XXH_STATIC_LINKING_ONLY
#endif
#include <xxhash.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  XXH64_hash_t (*hash64_seed)(const void* data, size_t size, XXH64_hash_t seed);
  XXH64_hash_t (*hash64_secret)(const void* data, size_t size, const void* secret, size_t secret_size);
  XXH128_hash_t (*hash128_seed)(const void* data, size_t size, XXH64_hash_t seed);
  XXH128_hash_t (*hash128_secret)(const void* data, size_t size, const void* secret, size_t secret_size);
  /* Precondition: the state was zeroed or reset before (its seed field is read). */
  void (*reset_seed)(XXH3_state_t* state, XXH64_hash_t seed);
  void (*update)(XXH3_state_t* state, const void* data, size_t size);
  XXH64_hash_t (*digest)(const XXH3_state_t* state);
  /* The same state read as XXH3 128-bit: reset and update are the same for both widths. */
  XXH128_hash_t (*digest128)(const XXH3_state_t* state);
} Xxh3Variant;

#if defined(__x86_64__)
extern const Xxh3Variant xxh3_variant_sse2;
extern const Xxh3Variant xxh3_variant_avx2;
extern const Xxh3Variant xxh3_variant_avx512;
#elif defined(__aarch64__)
extern const Xxh3Variant xxh3_variant_neon;
#else
extern const Xxh3Variant xxh3_variant_generic;
#endif

#ifdef __cplusplus
}
#endif

#endif
