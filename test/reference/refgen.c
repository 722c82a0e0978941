/*
 * refgen: writes test/fixtures/vectors.json, the expected values of the
 * one-shot hash tests. They come from the system xxHash C library, never
 * from the add-on, so a fault in the add-on cannot leak into its own
 * expectations.
 *
 * Regenerate (from the repo root, needs Debian's libxxhash-dev):
 *
 *   cc -O2 test/reference/refgen.c -lxxhash -o /tmp/refgen && /tmp/refgen > test/fixtures/vectors.json
 *
 * No input bytes are stored. Inputs and secrets are rebuilt from the two
 * byte formulas written into the JSON (see input_byte / secret_byte below);
 * test/helpers/vectors.js implements the same formulas, and the JSON keeps
 * a few byte samples so the JS side can prove it rebuilds the same bytes.
 *
 * Every value is computed twice, by the linked libxxhash and by the
 * header's inline implementation, and the program fails if they differ.
 * The inline copy is also what exposes XXH3_kSecret.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* First include: the library's exported API (resolved by -lxxhash). */
#include <xxhash.h>

/* The inline include renames XXH128_hash_t too, so both sides convert to this. */
typedef struct { uint64_t hi, lo; } u128;
static u128 to_u128(XXH128_hash_t v) { u128 r = { v.high64, v.low64 }; return r; }

static XXH32_hash_t lib_xxh32(const void *p, size_t n, XXH32_hash_t s) { return XXH32(p, n, s); }
static XXH64_hash_t lib_xxh64(const void *p, size_t n, XXH64_hash_t s) { return XXH64(p, n, s); }
static XXH64_hash_t lib_xxh3_64(const void *p, size_t n, XXH64_hash_t s) { return XXH3_64bits_withSeed(p, n, s); }
static u128 lib_xxh3_128(const void *p, size_t n, XXH64_hash_t s) { return to_u128(XXH3_128bits_withSeed(p, n, s)); }
static XXH64_hash_t lib_xxh3_64_secret(const void *p, size_t n, const void *k, size_t kn) { return XXH3_64bits_withSecret(p, n, k, kn); }
static u128 lib_xxh3_128_secret(const void *p, size_t n, const void *k, size_t kn) { return to_u128(XXH3_128bits_withSecret(p, n, k, kn)); }
static XXH64_hash_t lib_xxh3_64_plain(const void *p, size_t n) { return XXH3_64bits(p, n); }
static u128 lib_xxh3_128_plain(const void *p, size_t n) { return to_u128(XXH3_128bits(p, n)); }

/* Second include: the header re-declares everything under XXH_INLINE_ names. */
#define XXH_INLINE_ALL
#include <xxhash.h>

static u128 in_xxh3_128(const void *p, size_t n, XXH64_hash_t s)
{
    XXH128_hash_t v = XXH3_128bits_withSeed(p, n, s);
    u128 r = { v.high64, v.low64 };
    return r;
}
static u128 in_xxh3_128_secret(const void *p, size_t n, const void *k, size_t kn)
{
    XXH128_hash_t v = XXH3_128bits_withSecret(p, n, k, kn);
    u128 r = { v.high64, v.low64 };
    return r;
}

#define INPUT_FORMULA "byte[i] = ((i * 0x9E3779B1 + 7) mod 2^32) >> 24"
#define SECRET_FORMULA "byte[j] = ((j * 0x85EBCA77 + size * 0xC2B2AE3D) mod 2^32) >> 24, size = secret length"

static uint8_t input_byte(uint64_t i) { return (uint8_t)(((uint32_t)i * 0x9E3779B1u + 7u) >> 24); }
static uint8_t secret_byte(uint32_t j, uint32_t size) { return (uint8_t)((j * 0x85EBCA77u + size * 0xC2B2AE3Du) >> 24); }

static const XXH32_hash_t seeds32[] = { 0, 1, 0x9E3779B1u, 0xFFFFFFFFu };
static const XXH64_hash_t seeds64[] = { 0, 1, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull, 0x0123456789ABCDEFull };
static const size_t secret_sizes[] = { 136, 192, 193, 256, 1000 };
#define N32 (sizeof seeds32 / sizeof *seeds32)
#define N64 (sizeof seeds64 / sizeof *seeds64)
#define NSECRETS (sizeof secret_sizes / sizeof *secret_sizes)

/* Lengths around every branch of the three algorithms plus the stripe,
 * block and buffer boundaries, and two large inputs for the long loops. */
static const size_t extra_lengths[] = {
    511, 512, 513, 1023, 1024, 1025, 4096, 65536 + 3, 1 << 20, (4 << 20) + 1,
};
#define MAX_LEN ((size_t)(4 << 20) + 1)

/* Named byte strings for the string-input tests: `unit` (hex) repeated `repeat` times.
 * The JS side pairs each name with a JS string whose UTF-8 encoding is these bytes. */
static const struct { const char *name, *unit_hex; size_t repeat; } strings[] = {
    { "empty", "", 1 },
    { "ascii", "616263", 1 },                    /* "abc" */
    { "nul-inside", "610062", 1 },               /* "a\0b": must not stop at NUL */
    { "e-acute", "c3a9", 1 },                    /* U+00E9 */
    { "cjk", "e4b8ade69687", 1 },                /* U+4E2D U+6587 */
    { "astral", "f09f9880", 1 },                 /* U+1F600 as a surrogate pair */
    { "lone-high", "efbfbd", 1 },                /* U+D800 alone -> U+FFFD */
    { "lone-low-inside", "61efbfbd62", 1 },      /* "a\uDC00b" */
    { "reversed-pair", "efbfbdefbfbd", 1 },      /* "\uDE00\uD83D" */
    { "high-then-pair", "efbfbdf09f9880", 1 },   /* "\uD83D\uD83D\uDE00" */
    { "long-ascii", "787868617368", 20000 },     /* "xxhash" x 20000 */
    { "long-2-byte", "c3a9", 70000 },            /* UTF-8 twice the UTF-16 length */
    { "long-astral", "f09f9880", 30000 },
};
#define NSTRINGS (sizeof strings / sizeof *strings)

static uint8_t *secrets[NSECRETS];

static void die(const char *what, const char *ctx, size_t n)
{
    fprintf(stderr, "refgen: %s (%s, length %zu)\n", what, ctx, n);
    exit(1);
}

static int same128(u128 a, u128 b) { return a.lo == b.lo && a.hi == b.hi; }

static void put32(XXH32_hash_t v) { printf("\"0x%08x\"", (unsigned)v); }
static void put64(XXH64_hash_t v) { printf("\"0x%016llx\"", (unsigned long long)v); }
static void put128(u128 v)
{
    printf("\"0x%016llx%016llx\"", (unsigned long long)v.hi, (unsigned long long)v.lo);
}
static void puthex(const uint8_t *p, size_t n)
{
    putchar('"');
    for (size_t i = 0; i < n; i++) printf("%02x", p[i]);
    putchar('"');
}

/* Prints the value fields shared by length cases and string cases. */
static void put_values(const uint8_t *p, size_t n, const char *ctx)
{
    size_t i;

    printf("\"xxh32\":[");
    for (i = 0; i < N32; i++) {
        XXH32_hash_t a = lib_xxh32(p, n, seeds32[i]);
        if (a != XXH32(p, n, seeds32[i])) die("XXH32 library/inline mismatch", ctx, n);
        if (i) putchar(',');
        put32(a);
    }

    printf("],\"xxh64\":[");
    for (i = 0; i < N64; i++) {
        XXH64_hash_t a = lib_xxh64(p, n, seeds64[i]);
        if (a != XXH64(p, n, seeds64[i])) die("XXH64 library/inline mismatch", ctx, n);
        if (i) putchar(',');
        put64(a);
    }

    printf("],\"xxh3_64\":[");
    for (i = 0; i < N64; i++) {
        XXH64_hash_t a = lib_xxh3_64(p, n, seeds64[i]);
        if (a != XXH3_64bits_withSeed(p, n, seeds64[i])) die("XXH3_64 library/inline mismatch", ctx, n);
        if (i) putchar(',');
        put64(a);
    }
    /* Seed 0 must be the unseeded hash, which in turn is the kSecret hash. */
    if (lib_xxh3_64(p, n, 0) != lib_xxh3_64_plain(p, n)
        || lib_xxh3_64_plain(p, n) != lib_xxh3_64_secret(p, n, XXH3_kSecret, sizeof XXH3_kSecret))
        die("XXH3_64 seed 0 / unseeded / kSecret disagree", ctx, n);

    printf("],\"xxh3_128\":[");
    for (i = 0; i < N64; i++) {
        u128 a = lib_xxh3_128(p, n, seeds64[i]);
        if (!same128(a, in_xxh3_128(p, n, seeds64[i]))) die("XXH3_128 library/inline mismatch", ctx, n);
        if (i) putchar(',');
        put128(a);
    }
    if (!same128(lib_xxh3_128(p, n, 0), lib_xxh3_128_plain(p, n))
        || !same128(lib_xxh3_128_plain(p, n), lib_xxh3_128_secret(p, n, XXH3_kSecret, sizeof XXH3_kSecret)))
        die("XXH3_128 seed 0 / unseeded / kSecret disagree", ctx, n);

    printf("],\"xxh3_64_secret\":[");
    for (i = 0; i < NSECRETS; i++) {
        XXH64_hash_t a = lib_xxh3_64_secret(p, n, secrets[i], secret_sizes[i]);
        if (a != XXH3_64bits_withSecret(p, n, secrets[i], secret_sizes[i])) die("XXH3_64 secret library/inline mismatch", ctx, n);
        if (i) putchar(',');
        put64(a);
    }

    printf("],\"xxh3_128_secret\":[");
    for (i = 0; i < NSECRETS; i++) {
        u128 a = lib_xxh3_128_secret(p, n, secrets[i], secret_sizes[i]);
        if (!same128(a, in_xxh3_128_secret(p, n, secrets[i], secret_sizes[i]))) die("XXH3_128 secret library/inline mismatch", ctx, n);
        if (i) putchar(',');
        put128(a);
    }
    putchar(']');
}

static size_t hexval(char c) { return (size_t)(c <= '9' ? c - '0' : c - 'a' + 10); }

int main(void)
{
    size_t i, j;
    uint8_t *input = malloc(MAX_LEN);
    if (!input) die("out of memory", "input", MAX_LEN);
    for (i = 0; i < MAX_LEN; i++) input[i] = input_byte(i);

    for (i = 0; i < NSECRETS; i++) {
        secrets[i] = malloc(secret_sizes[i]);
        if (!secrets[i]) die("out of memory", "secret", secret_sizes[i]);
        for (j = 0; j < secret_sizes[i]; j++) secrets[i][j] = secret_byte((uint32_t)j, (uint32_t)secret_sizes[i]);
    }

    printf("{\n\"about\":\"Expected xxHash values for test/oneshot.test.js, written by test/reference/refgen.c from libxxhash; do not edit by hand.\",\n");
    printf("\"xxhashVersion\":\"%u.%u.%u\",\n", XXH_VERSION_MAJOR, XXH_VERSION_MINOR, XXH_VERSION_RELEASE);

    /* Samples let the JS rebuild be checked at both ends, where 32-bit wrap-around matters. */
    printf("\"input\":{\"formula\":\"%s\",\"samples\":[", INPUT_FORMULA);
    printf("{\"offset\":0,\"hex\":");
    puthex(input, 64);
    printf("},{\"offset\":%zu,\"hex\":", MAX_LEN - 64);
    puthex(input + MAX_LEN - 64, 64);
    printf("}]},\n");

    printf("\"secret\":{\"formula\":\"%s\",\"samples\":[", SECRET_FORMULA);
    for (i = 0; i < NSECRETS; i++) {
        printf("%s{\"size\":%zu,\"headHex\":", i ? "," : "", secret_sizes[i]);
        puthex(secrets[i], 32);
        printf(",\"tailHex\":");
        puthex(secrets[i] + secret_sizes[i] - 32, 32);
        putchar('}');
    }
    printf("]},\n");

    printf("\"kSecret\":");
    puthex(XXH3_kSecret, sizeof XXH3_kSecret);
    printf(",\n");

    printf("\"seeds\":{\"xxh32\":[");
    for (i = 0; i < N32; i++) printf("%s\"0x%x\"", i ? "," : "", (unsigned)seeds32[i]);
    printf("],\"xxh64\":[");
    for (i = 0; i < N64; i++) printf("%s\"0x%llx\"", i ? "," : "", (unsigned long long)seeds64[i]);
    printf("]},\n");

    printf("\"secretSizes\":[");
    for (i = 0; i < NSECRETS; i++) printf("%s%zu", i ? "," : "", secret_sizes[i]);
    printf("],\n");

    printf("\"lengths\":[\n");
    size_t nlen = 261 + sizeof extra_lengths / sizeof *extra_lengths;
    for (i = 0; i < nlen; i++) {
        size_t n = i < 261 ? i : extra_lengths[i - 261];
        printf("{\"len\":%zu,", n);
        put_values(input, n, "input");
        printf("}%s\n", i + 1 < nlen ? "," : "");
    }
    printf("],\n");

    printf("\"strings\":[\n");
    for (i = 0; i < NSTRINGS; i++) {
        size_t unit = strlen(strings[i].unit_hex) / 2, n = unit * strings[i].repeat;
        uint8_t *p = malloc(n ? n : 1);
        if (!p) die("out of memory", strings[i].name, n);
        for (j = 0; j < n; j++) {
            const char *h = strings[i].unit_hex + 2 * (j % unit);
            p[j] = (uint8_t)(hexval(h[0]) << 4 | hexval(h[1]));
        }
        printf("{\"name\":\"%s\",\"unitHex\":\"%s\",\"repeat\":%zu,", strings[i].name, strings[i].unit_hex, strings[i].repeat);
        put_values(p, n, strings[i].name);
        printf("}%s\n", i + 1 < NSTRINGS ? "," : "");
        free(p);
    }
    printf("]\n}\n");

    if (fflush(stdout) || ferror(stdout)) die("write failed", "stdout", 0);
    return 0;
}
