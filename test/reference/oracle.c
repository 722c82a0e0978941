/*
 * oracle: the expected values of the fuzz, stress and soak tests, from the
 * system xxHash library (linked with -lxxhash, never the add-on), so a fault
 * in the add-on cannot leak into its own expectations.
 *
 *   cc -O2 test/reference/oracle.c -lxxhash -o /tmp/oracle
 *
 * It answers requests on stdin, one result line each on stdout, until EOF
 * or a request of kind 0. A request is a 40-byte little-endian header:
 *
 *   u32 kind          1: the input bytes follow; 2: the input is generated
 *   u32 input length
 *   u32 seed32
 *   u32 secret length 0 (none) or >= 136; that many bytes follow the input
 *   u64 seed64
 *   u64 generator seed (kind 2)
 *   u32 has192        1: a 192-byte streaming secret follows the secret
 *   u32 unused
 *
 * A generated input is xorshift32 (13, 17, 5) started at the low 32 bits of
 * the generator seed (0 stands for 0x9E3779B9), each step giving 4 bytes in
 * little-endian order; test/workloads/oracle.js implements the same, so
 * megabytes need not cross the pipe.
 *
 * The answer is sixteen space-separated hex fields ("-" for a value whose
 * secret was not sent):
 *
 *   XXH32 XXH64 XXH3_64(seed) XXH3_128(seed).high .low
 *   XXH3_64(secret) XXH3_128(secret).high .low
 *   and streamed in one update each: XXH32 XXH64 XXH3_64(seed) XXH3_64(192-byte secret)
 *   XXH3_128(seed).high .low XXH3_128(192-byte secret).high .low
 *
 * The streamed values come from the library's own state API, so the add-on's
 * streaming classes are held to the library's streaming, not to its one-shot.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <xxhash.h>

static uint32_t get32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint64_t get64(const unsigned char *p) { return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32; }

static void die(const char *what)
{
    fprintf(stderr, "oracle: %s\n", what);
    exit(2);
}

/* 0 at a clean EOF before the first byte; dies on a short read mid-request. */
static int read_all(void *dst, size_t n, int eof_ok)
{
    size_t got = fread(dst, 1, n, stdin);
    if (got == n) return 1;
    if (got == 0 && eof_ok && feof(stdin)) return 0;
    die("short read");
    return 0;
}

static void generate(unsigned char *out, size_t n, uint64_t seed)
{
    uint32_t x = (uint32_t)seed;
    size_t i = 0;
    if (x == 0) x = 0x9E3779B9u;
    while (i < n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        for (int k = 0; k < 4 && i < n; k++, i++) out[i] = (unsigned char)(x >> (8 * k));
    }
}

/* Grows only: the largest input of a run stays allocated for the next. */
static unsigned char *room(unsigned char **buf, size_t *cap, size_t n)
{
    if (n > *cap) {
        free(*buf);
        *buf = malloc(n ? n : 1);
        if (*buf == NULL) die("out of memory");
        *cap = n;
    }
    return *buf;
}

int main(void)
{
    unsigned char *input = NULL, *secret = NULL;
    size_t input_cap = 0, secret_cap = 0;
    unsigned char secret192[192];
    XXH32_state_t *s32 = XXH32_createState();
    XXH64_state_t *s64 = XXH64_createState();
    XXH3_state_t *s3 = XXH3_createState();
    if (!s32 || !s64 || !s3) die("out of memory");

    for (;;) {
        unsigned char h[40];
        if (!read_all(h, sizeof h, 1)) break;
        uint32_t kind = get32(h), len = get32(h + 4), seed32 = get32(h + 8), secret_len = get32(h + 12);
        uint64_t seed64 = get64(h + 16), gen_seed = get64(h + 24);
        uint32_t has192 = get32(h + 32);
        if (kind == 0) break;
        if (kind != 1 && kind != 2) die("unknown request kind");
        if (secret_len != 0 && secret_len < XXH3_SECRET_SIZE_MIN) die("secret too short");

        unsigned char *in = room(&input, &input_cap, len);
        if (kind == 1) {
            if (len) read_all(in, len, 0);
        } else {
            generate(in, len, gen_seed);
        }
        unsigned char *key = room(&secret, &secret_cap, secret_len);
        if (secret_len) read_all(key, secret_len, 0);
        if (has192) read_all(secret192, sizeof secret192, 0);

        XXH128_hash_t w = XXH3_128bits_withSeed(in, len, seed64);
        printf("%08x %016llx %016llx %016llx %016llx", XXH32(in, len, seed32),
               (unsigned long long)XXH64(in, len, seed64),
               (unsigned long long)XXH3_64bits_withSeed(in, len, seed64), (unsigned long long)w.high64,
               (unsigned long long)w.low64);
        if (secret_len) {
            XXH128_hash_t k = XXH3_128bits_withSecret(in, len, key, secret_len);
            printf(" %016llx %016llx %016llx", (unsigned long long)XXH3_64bits_withSecret(in, len, key, secret_len),
                   (unsigned long long)k.high64, (unsigned long long)k.low64);
        } else {
            printf(" - - -");
        }

        XXH32_reset(s32, seed32);
        XXH32_update(s32, in, len);
        XXH64_reset(s64, seed64);
        XXH64_update(s64, in, len);
        XXH3_64bits_reset_withSeed(s3, seed64);
        XXH3_64bits_update(s3, in, len);
        printf(" %08x %016llx %016llx", XXH32_digest(s32), (unsigned long long)XXH64_digest(s64),
               (unsigned long long)XXH3_64bits_digest(s3));
        if (has192) {
            XXH3_64bits_reset_withSecret(s3, secret192, sizeof secret192);
            XXH3_64bits_update(s3, in, len);
            printf(" %016llx", (unsigned long long)XXH3_64bits_digest(s3));
        } else {
            printf(" -");
        }
        XXH3_128bits_reset_withSeed(s3, seed64);
        XXH3_128bits_update(s3, in, len);
        XXH128_hash_t q = XXH3_128bits_digest(s3);
        printf(" %016llx %016llx", (unsigned long long)q.high64, (unsigned long long)q.low64);
        if (has192) {
            XXH3_128bits_reset_withSecret(s3, secret192, sizeof secret192);
            XXH3_128bits_update(s3, in, len);
            q = XXH3_128bits_digest(s3);
            printf(" %016llx %016llx\n", (unsigned long long)q.high64, (unsigned long long)q.low64);
        } else {
            printf(" - -\n");
        }
        if (fflush(stdout) != 0) die("write failed");
    }
    XXH32_freeState(s32);
    XXH64_freeState(s64);
    XXH3_freeState(s3);
    free(input);
    free(secret);
    return 0;
}
