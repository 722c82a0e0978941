/* The crypto-style Hasher's saved states in the WebAssembly build: the very
 * bytes src/hashers/saved_state.cc writes, encoded from and decoded into
 * wasm32's own XXH state structs (whose layouts differ from x86-64's, so the
 * fields go one by one, never as a struct image). Reading checks every field
 * as decode_state does, in the same order; a refusal is a number, which
 * wasm/hasher.js turns into the native add-on's message, with the numbers
 * that message needs left in `result`. Included by xxhash_wasm.c. */

/* Header: magic, version, algorithm, mode (0 seed, 1 secret), a zero byte.
 * Then the algorithm's fields, little-endian, then a checksum of all before. */
#define SAVED_VERSION 1
#define SAVED_HEADER 8
#define SAVED_CHECKSUM 8
#define SAVED_CHECKSUM_SEED 0x7878685361766564ULL
#define SAVED_SIZE32 (SAVED_HEADER + 4 + 4 + 16 + 16 + 4 + SAVED_CHECKSUM)
#define SAVED_SIZE64 (SAVED_HEADER + 8 + 32 + 32 + 4 + 4 + SAVED_CHECKSUM)
#define SAVED_SIZE3 (SAVED_HEADER + 8 + 8 + 4 + 4 + 64 + XXH3_INTERNALBUFFER_SIZE + SAVED_CHECKSUM)
#define SAVED_MAX SAVED_SIZE3
#define STRIPE 64
#define HASHER_SECRET_SIZE 192
/* customSecret's size less a stripe, over the 8 bytes each stripe moves on. */
#define STRIPES_PER_BLOCK ((HASHER_SECRET_SIZE - STRIPE) / 8)

_Static_assert(sizeof(((XXH3_state_t*)0)->customSecret) == HASHER_SECRET_SIZE, "a secret fits in customSecret");

/* Algorithm numbers, as JavaScript passes them and a state records them. */
enum { ALG_XXH32 = 1, ALG_XXH64 = 2, ALG_XXH3 = 3, ALG_XXH128 = 4 };

/* Why a state is refused; wasm/hasher.js holds the messages by number. */
enum {
  SAVED_OK = 0,
  REFUSED_NOT_A_STATE,
  REFUSED_VERSION,        /* result[0]: the state's version, result[1]: ours */
  REFUSED_ALGORITHM,      /* result[0]: the number */
  REFUSED_SIZE,           /* result[0]: the algorithm's size */
  REFUSED_CHECKSUM,
  REFUSED_MODE,
  REFUSED_SECRET_NOT_XXH3,
  REFUSED_32_LARGE_FLAG,
  REFUSED_32_MEMSIZE,
  REFUSED_32_LARGE_OFF,
  REFUSED_32_LANES,
  REFUSED_32_STALE,
  REFUSED_64_PADDING,
  REFUSED_64_MEMSIZE,
  REFUSED_64_LANES,
  REFUSED_64_STALE,
  REFUSED_3_PADDING,
  REFUSED_3_BUFFERED_PAST,
  REFUSED_3_BUFFERED_SHORT,
  REFUSED_3_ACC,
  REFUSED_3_NOTHING_BUFFERED,
  REFUSED_3_STRIPES,
  REFUSED_3_STALE,
};

static const uint8_t saved_magic[4] = {'x', 'x', 'h', 'S'};
static const uint64_t init_acc[8] = {XXH_PRIME32_3, XXH_PRIME64_1, XXH_PRIME64_2, XXH_PRIME64_3,
                                     XXH_PRIME64_4, XXH_PRIME32_2, XXH_PRIME64_5, XXH_PRIME32_1};

/* What a saved state holds, checked (decode's output, apply's input). */
typedef struct {
  uint32_t algorithm;
  uint32_t with_secret;
  uint64_t key; /* the seed, or for a secret's state, its fingerprint */
  XXH32_state_t s32;
  XXH64_state_t s64;
  uint64_t total;
  uint32_t buffered;
  uint64_t acc[8];
  uint8_t buffer[XXH3_INTERNALBUFFER_SIZE];
} saved_t;

static saved_t decoded;

static void put_u32(uint8_t* out, uint32_t* at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[(*at)++] = (uint8_t)(v >> (8 * i));
}
static void put_u64(uint8_t* out, uint32_t* at, uint64_t v) {
  for (int i = 0; i < 8; i++) out[(*at)++] = (uint8_t)(v >> (8 * i));
}
static void put_bytes(uint8_t* out, uint32_t* at, const void* data, uint32_t size) {
  memcpy(out + *at, data, size);
  *at += size;
}
static uint32_t get_u32(const uint8_t* in, uint32_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= (uint32_t)in[(*at)++] << (8 * i);
  return v;
}
static uint64_t get_u64(const uint8_t* in, uint32_t* at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v |= (uint64_t)in[(*at)++] << (8 * i);
  return v;
}
static void get_bytes(const uint8_t* in, uint32_t* at, void* data, uint32_t size) {
  memcpy(data, in + *at, size);
  *at += size;
}

/* Byte loops rather than memcmp, which this build has no library for. */
static int same_bytes(const void* a, const void* b, uint32_t size) {
  uint8_t diff = 0;
  for (uint32_t i = 0; i < size; i++) diff |= ((const uint8_t*)a)[i] ^ ((const uint8_t*)b)[i];
  return diff == 0;
}

static int all_zero(const uint8_t* bytes, uint32_t size) {
  uint8_t any = 0;
  for (uint32_t i = 0; i < size; i++) any |= bytes[i];
  return any == 0;
}

/* Where the kept tail of XXH3's buffer starts: while fewer than a stripe are
 * buffered after the first block, the digest reads the end of the previous
 * stripe before them. XXH3_INTERNALBUFFER_SIZE when no tail is kept. */
static uint32_t tail_from(uint64_t total, uint32_t buffered) {
  if (total > XXH3_INTERNALBUFFER_SIZE && buffered < STRIPE) return XXH3_INTERNALBUFFER_SIZE - (STRIPE - buffered);
  return XXH3_INTERNALBUFFER_SIZE;
}

/* XXH3_64bits_withSeed's value, through the one-shot code h3_64 already has. */
static uint64_t fingerprint(const uint8_t* secret) {
  return xxh3_simd_64_seed(secret, HASHER_SECRET_SIZE, SAVED_CHECKSUM_SEED);
}

static int own_secret(const XXH3_state_t* s) { return s->extSecret == s->customSecret; }

EXPORT(saved_max) uint32_t saved_max(void) { return SAVED_MAX; }

/* The state of `algorithm` at `state` (where it lives: an own secret is told
 * by its pointer) as saved bytes at `out`; returns their count. */
EXPORT(state_save) uint32_t state_save(uint32_t algorithm, addr_t state, addr_t out_addr) {
  uint8_t* out = AT(uint8_t*, out_addr);
  uint32_t at = 0;
  int secret = 0;
  if (algorithm == ALG_XXH3 || algorithm == ALG_XXH128) secret = own_secret(AT(const XXH3_state_t*, state));
  put_bytes(out, &at, saved_magic, sizeof saved_magic);
  out[at++] = SAVED_VERSION;
  out[at++] = (uint8_t)algorithm;
  out[at++] = (uint8_t)secret;
  out[at++] = 0;
  if (algorithm == ALG_XXH32) {
    const XXH32_state_t* s = AT(const XXH32_state_t*, state);
    put_u32(out, &at, s->total_len_32);
    put_u32(out, &at, s->large_len);
    for (int i = 0; i < 4; i++) put_u32(out, &at, s->v[i]);
    uint8_t mem[16] = {0};
    memcpy(mem, s->mem32, s->memsize);
    put_bytes(out, &at, mem, sizeof mem);
    put_u32(out, &at, s->memsize);
  } else if (algorithm == ALG_XXH64) {
    const XXH64_state_t* s = AT(const XXH64_state_t*, state);
    put_u64(out, &at, s->total_len);
    for (int i = 0; i < 4; i++) put_u64(out, &at, s->v[i]);
    uint8_t mem[32] = {0};
    memcpy(mem, s->mem64, s->memsize);
    put_bytes(out, &at, mem, sizeof mem);
    put_u32(out, &at, s->memsize);
    put_u32(out, &at, 0);
  } else {
    const XXH3_state_t* s = AT(const XXH3_state_t*, state);
    put_u64(out, &at, secret ? fingerprint(s->customSecret) : s->seed);
    put_u64(out, &at, s->totalLen);
    put_u32(out, &at, s->bufferedSize);
    put_u32(out, &at, 0);
    for (int i = 0; i < 8; i++) put_u64(out, &at, s->acc[i]);
    uint8_t buffer[XXH3_INTERNALBUFFER_SIZE] = {0};
    uint32_t tail = tail_from(s->totalLen, s->bufferedSize);
    memcpy(buffer, s->buffer, s->bufferedSize);
    memcpy(buffer + tail, s->buffer + tail, XXH3_INTERNALBUFFER_SIZE - tail);
    put_bytes(out, &at, buffer, sizeof buffer);
  }
  put_u64(out, &at, XXH64(out, at, SAVED_CHECKSUM_SEED));
  return at;
}

/* The lanes of a stream that has not yet filled a stripe: those the seed
 * (the third lane) set up. */
static int initial_lanes32(const uint32_t v[4]) {
  uint32_t seed = v[2];
  return v[0] == seed + XXH_PRIME32_1 + XXH_PRIME32_2 && v[1] == seed + XXH_PRIME32_2 && v[3] == seed - XXH_PRIME32_1;
}
static int initial_lanes64(const uint64_t v[4]) {
  uint64_t seed = v[2];
  return v[0] == seed + XXH_PRIME64_1 + XXH_PRIME64_2 && v[1] == seed + XXH_PRIME64_2 && v[3] == seed - XXH_PRIME64_1;
}

static uint32_t decode32(const uint8_t* in, saved_t* saved) {
  XXH32_state_t* s = &saved->s32;
  uint32_t at = SAVED_HEADER;
  s->total_len_32 = get_u32(in, &at);
  s->large_len = get_u32(in, &at);
  for (int i = 0; i < 4; i++) s->v[i] = get_u32(in, &at);
  get_bytes(in, &at, s->mem32, sizeof s->mem32);
  s->memsize = get_u32(in, &at);
  if (s->large_len > 1) return REFUSED_32_LARGE_FLAG;
  if (s->memsize != s->total_len_32 % 16) return REFUSED_32_MEMSIZE;
  if (s->total_len_32 >= 16 && s->large_len == 0) return REFUSED_32_LARGE_OFF;
  if (s->large_len == 0 && !initial_lanes32(s->v)) return REFUSED_32_LANES;
  if (!all_zero((const uint8_t*)s->mem32 + s->memsize, sizeof s->mem32 - s->memsize)) return REFUSED_32_STALE;
  return SAVED_OK;
}

static uint32_t decode64(const uint8_t* in, saved_t* saved) {
  XXH64_state_t* s = &saved->s64;
  uint32_t at = SAVED_HEADER;
  s->total_len = get_u64(in, &at);
  for (int i = 0; i < 4; i++) s->v[i] = get_u64(in, &at);
  get_bytes(in, &at, s->mem64, sizeof s->mem64);
  s->memsize = get_u32(in, &at);
  if (get_u32(in, &at) != 0) return REFUSED_64_PADDING;
  if (s->memsize != s->total_len % 32) return REFUSED_64_MEMSIZE;
  if (s->total_len < 32 && !initial_lanes64(s->v)) return REFUSED_64_LANES;
  if (!all_zero((const uint8_t*)s->mem64 + s->memsize, sizeof s->mem64 - s->memsize)) return REFUSED_64_STALE;
  return SAVED_OK;
}

static uint32_t decode3(const uint8_t* in, saved_t* saved) {
  uint32_t at = SAVED_HEADER;
  saved->key = get_u64(in, &at);
  saved->total = get_u64(in, &at);
  saved->buffered = get_u32(in, &at);
  if (get_u32(in, &at) != 0) return REFUSED_3_PADDING;
  for (int i = 0; i < 8; i++) saved->acc[i] = get_u64(in, &at);
  get_bytes(in, &at, saved->buffer, sizeof saved->buffer);
  if (saved->buffered > XXH3_INTERNALBUFFER_SIZE) return REFUSED_3_BUFFERED_PAST;
  if (saved->total <= XXH3_INTERNALBUFFER_SIZE) {
    if (saved->buffered != saved->total) return REFUSED_3_BUFFERED_SHORT;
    if (!same_bytes(saved->acc, init_acc, sizeof init_acc)) return REFUSED_3_ACC;
  } else {
    if (saved->buffered == 0) return REFUSED_3_NOTHING_BUFFERED;
    if ((saved->total - saved->buffered) % STRIPE != 0) return REFUSED_3_STRIPES;
  }
  uint32_t tail = tail_from(saved->total, saved->buffered);
  if (saved->buffered < tail && !all_zero(saved->buffer + saved->buffered, tail - saved->buffered)) {
    return REFUSED_3_STALE;
  }
  return SAVED_OK;
}

static uint32_t decode(const uint8_t* in, uint32_t size, saved_t* saved) {
  memset(saved, 0, sizeof *saved);
  if (size < SAVED_HEADER + SAVED_CHECKSUM || !same_bytes(in, saved_magic, sizeof saved_magic)) {
    return REFUSED_NOT_A_STATE;
  }
  if (in[4] != SAVED_VERSION) {
    result[0] = in[4];
    result[1] = SAVED_VERSION;
    return REFUSED_VERSION;
  }
  uint32_t algorithm = in[5];
  if (algorithm < ALG_XXH32 || algorithm > ALG_XXH128) {
    result[0] = algorithm;
    return REFUSED_ALGORITHM;
  }
  saved->algorithm = algorithm;
  uint32_t expected = algorithm == ALG_XXH32 ? SAVED_SIZE32 : algorithm == ALG_XXH64 ? SAVED_SIZE64 : SAVED_SIZE3;
  if (size != expected) {
    result[0] = expected;
    return REFUSED_SIZE;
  }
  uint32_t at = size - SAVED_CHECKSUM;
  if (get_u64(in, &at) != XXH64(in, size - SAVED_CHECKSUM, SAVED_CHECKSUM_SEED)) return REFUSED_CHECKSUM;
  if (in[6] > 1 || in[7] != 0) return REFUSED_MODE;
  saved->with_secret = in[6];
  if (saved->with_secret && algorithm < ALG_XXH3) return REFUSED_SECRET_NOT_XXH3;
  if (algorithm == ALG_XXH32) return decode32(in, saved);
  if (algorithm == ALG_XXH64) return decode64(in, saved);
  return decode3(in, saved);
}

/* Checks the `size` bytes at `in`: 0, or why they are refused. What they
 * hold is then asked of state_algorithm and state_with_secret. */
EXPORT(state_check) uint32_t state_check(addr_t in, uint32_t size) {
  return decode(AT(const uint8_t*, in), size, &decoded);
}
EXPORT(state_algorithm) uint32_t state_algorithm(void) { return decoded.algorithm; }
EXPORT(state_with_secret) uint32_t state_with_secret(void) { return decoded.with_secret; }

/* Whether the 192 bytes at `secret` are the secret the checked state was
 * made with. */
EXPORT(state_secret_matches) uint32_t state_secret_matches(addr_t secret) {
  return fingerprint(AT(const uint8_t*, secret)) == decoded.key;
}

/* Makes the state at `into` (where it will live) the stream the `size`
 * bytes at `in` were, with the 192 bytes at `secret` for a secret's state.
 * The bytes are checked again, since JavaScript may have run, and checked
 * other states, since state_check: 0, or why they are refused. */
EXPORT(state_restore) uint32_t state_restore(addr_t in, uint32_t size, addr_t secret, addr_t into) {
  saved_t* saved = &decoded;
  uint32_t refused = decode(AT(const uint8_t*, in), size, saved);
  if (refused != SAVED_OK) return refused;
  if (saved->algorithm == ALG_XXH32) {
    *AT(XXH32_state_t*, into) = saved->s32;
  } else if (saved->algorithm == ALG_XXH64) {
    *AT(XXH64_state_t*, into) = saved->s64;
  } else {
    /* The reset sets what follows from the seed or secret (the secret
     * derived from a seed, the pointers, the block geometry); the saved
     * fields set the stream's place in it. */
    XXH3_state_t* s = AT(XXH3_state_t*, into);
    memset(s, 0, sizeof *s);
    if (saved->with_secret) {
      memcpy(s->customSecret, AT(const void*, secret), sizeof s->customSecret);
      XXH3_64bits_reset_withSecret(s, s->customSecret, sizeof s->customSecret);
    } else {
      XXH3_64bits_reset_withSeed(s, saved->key);
    }
    memcpy(s->acc, saved->acc, sizeof s->acc);
    memcpy(s->buffer, saved->buffer, sizeof s->buffer);
    s->bufferedSize = saved->buffered;
    s->totalLen = saved->total;
    s->nbStripesSoFar = (size_t)(((saved->total - saved->buffered) / STRIPE) % STRIPES_PER_BLOCK);
  }
  return SAVED_OK;
}

/* After an update that reached XXH3 in pieces (an input longer than the
 * input region), the state one XXH3_update of the whole would have left:
 * such an update consumes all but the last 1 to 64 bytes, where pieces may
 * leave up to 256 buffered. The same digest either way, but not the same
 * saved state; so the whole stripes buffered past the last one are consumed
 * here, as the update would have, and the stripe before what stays buffered
 * becomes the buffer's tail. */
EXPORT(s3_settle) void s3_settle(addr_t state) {
  XXH3_state_t* s = AT(XXH3_state_t*, state);
  if (s->totalLen <= XXH3_INTERNALBUFFER_SIZE || s->bufferedSize <= STRIPE) return;
  uint32_t stripes = (s->bufferedSize - 1) / STRIPE;
  uint32_t consumed = stripes * STRIPE;
  uint32_t left = s->bufferedSize - consumed;
  const uint8_t* secret = s->extSecret == NULL ? s->customSecret : s->extSecret;
  xxh3_simd_consume(s->acc, &s->nbStripesSoFar, s->nbStripesPerBlock, s->buffer, stripes, secret, s->secretLimit);
  /* The rest goes aside first: it may overlap the tail's place. */
  uint8_t rest[STRIPE];
  memcpy(rest, s->buffer + consumed, left);
  memcpy(s->buffer + XXH3_INTERNALBUFFER_SIZE - STRIPE, s->buffer + consumed - STRIPE, STRIPE);
  memcpy(s->buffer, rest, left);
  s->bufferedSize = left;
}

/* The digest of the state of `algorithm` at `state`, as its canonical
 * (big-endian) bytes at `result`; returns their count. */
EXPORT(hasher_digest) uint32_t hasher_digest(uint32_t algorithm, addr_t state) {
  switch (algorithm) {
    case ALG_XXH32:
      XXH32_canonicalFromHash((XXH32_canonical_t*)result, XXH32_digest(AT(const XXH32_state_t*, state)));
      return 4;
    case ALG_XXH64:
      XXH64_canonicalFromHash((XXH64_canonical_t*)result, XXH64_digest(AT(const XXH64_state_t*, state)));
      return 8;
    case ALG_XXH3:
      XXH64_canonicalFromHash((XXH64_canonical_t*)result, xxh3_simd_digest64(AT(const XXH3_state_t*, state)));
      return 8;
    default:
      XXH128_canonicalFromHash((XXH128_canonical_t*)result, xxh3_simd_digest128(AT(const XXH3_state_t*, state)));
      return 16;
  }
}
