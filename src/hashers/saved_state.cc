/*
 * Turns a hasher's live state into a fixed-size byte record and back. encode_state writes header,
 * fields and checksum through a Writer; decode_state checks the record from the outside in (mark,
 * version, algorithm, size, checksum, then field against field) and fills a SavedState;
 * apply_state copies that into a live state. The constants and kept_xxh3 are shared by both
 * directions, so the writer zeroes exactly the bytes that the reader insists are zero. A change to
 * the layout has to be made in the body sizes, encode_state and decode_state together.
 */
#include "hashers/saved_state.h"

#include <cstring>

namespace xxh::hashers {
namespace {

// Header: magic, version, algorithm, mode (0 seed, 1 secret), a zero byte.
// Then the algorithm's fields, little-endian, then a checksum of all before.
constexpr std::uint8_t kMagic[4] = {'x', 'x', 'h', 'S'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kChecksumSize = 8;
// Tells a saved state's checksum from the hash of anything else.
constexpr std::uint64_t kChecksumSeed = 0x7878685361766564ULL;

// Each sum lists the fields in the order encode_state writes them. With header and checksum, XXH32
// takes 8 + 44 + 8 = 60 bytes, XXH64 8 + 80 + 8 = 96, and XXH3, whose buffer is 256 bytes, 8 + 344
// + 8 = 360.
constexpr std::size_t kBody32 = 4 + 4 + 16 + 16 + 4;
constexpr std::size_t kBody64 = 8 + 32 + 32 + 4 + 4;
constexpr std::size_t kBody3 = 8 + 8 + 4 + 4 + 64 + XXH3_INTERNALBUFFER_SIZE;
constexpr std::size_t kSize32 = kHeaderSize + kBody32 + kChecksumSize;
constexpr std::size_t kSize64 = kHeaderSize + kBody64 + kChecksumSize;
constexpr std::size_t kSize3 = kHeaderSize + kBody3 + kChecksumSize;
static_assert(kSize3 == kMaxSavedSize, "XXH3's is the largest state");

constexpr std::uint64_t kStripe = 64;
// customSecret's size less a stripe, over the 8 bytes each stripe moves on.
constexpr std::uint64_t kStripesPerBlock = (kHasherSecretSize - kStripe) / 8;
// XXH3 starts from these accumulators whatever the seed or secret, so decode_state can compare
// them without knowing either.
constexpr std::uint64_t kInitAcc[8] = {XXH_PRIME32_3, XXH_PRIME64_1, XXH_PRIME64_2, XXH_PRIME64_3,
                                       XXH_PRIME64_4, XXH_PRIME32_2, XXH_PRIME64_5, XXH_PRIME32_1};

const char* algorithm_name(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::Xxh32:
      return "xxh32";
    case Algorithm::Xxh64:
      return "xxh64";
    case Algorithm::Xxh3:
      return "xxh3";
    default:
      return "xxh128";
  }
}

// Appends at a moving offset and checks no bounds: the fixed body sizes are what keep it within
// kMaxSavedSize. Integers go out byte by byte, lowest first, so the record does not depend on the
// machine's byte order.
class Writer {
 public:
  explicit Writer(std::uint8_t* out) : out_(out) {}
  void u8(std::uint8_t v) { out_[at_++] = v; }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void bytes(const void* data, std::size_t size) {
    std::memcpy(out_ + at_, data, size);
    at_ += size;
  }
  std::size_t finish() {
    // The hash is computed before u64 moves at_, so it covers everything written so far and not
    // itself. Nothing may be written after it, since decode_state looks for the checksum in the
    // last 8 bytes.
    u64(XXH64(out_, at_, kChecksumSeed));
    return at_;
  }

 private:
  std::uint8_t* out_;
  std::size_t at_ = 0;
};

// Reads within the `size` bytes that decode_state has checked are there.
class Reader {
 public:
  explicit Reader(const std::uint8_t* in) : in_(in) {}
  std::uint8_t u8() { return in_[at_++]; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{u8()} << (8 * i);
    return v;
  }
  std::uint64_t u64() {
    std::uint64_t v = 0;
    // The byte is widened before the shift; as a plain int it could not be shifted by 32 or more.
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{u8()} << (8 * i);
    return v;
  }
  void bytes(void* data, std::size_t size) {
    std::memcpy(data, in_ + at_, size);
    at_ += size;
  }

 private:
  const std::uint8_t* in_;
  std::size_t at_ = 0;
};

// An empty range counts as zero, which is what a completely full buffer needs.
bool all_zero(const std::uint8_t* bytes, std::size_t size) {
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < size; ++i) any |= bytes[i];
  return any == 0;
}

// The part of XXH3's buffer the stream reads again: the bytes buffered, and
// while fewer than a stripe are buffered after the first block, the end of
// the previous stripe, which the digest reads before them. The rest is stale.
struct Kept {
  std::size_t tail_from;  // XXH3_INTERNALBUFFER_SIZE when no tail is kept
};
Kept kept_xxh3(std::uint64_t total, std::uint32_t buffered) {
  // Example: 300 bytes in, 44 still buffered. The last stripe needs 64 - 44 = 20 older bytes, so
  // the tail starts at 256 - 20 = 236. At 256 bytes or fewer in total nothing has been consumed
  // yet, so there is no previous stripe to keep.
  if (total > XXH3_INTERNALBUFFER_SIZE && buffered < kStripe) {
    return {XXH3_INTERNALBUFFER_SIZE - (kStripe - buffered)};
  }
  return {XXH3_INTERNALBUFFER_SIZE};
}

// The lanes of an XXH32 or XXH64 stream that has not yet filled a stripe:
// those the seed (the third lane) set up.
template <class Word>
bool initial_lanes(const Word v[4], Word prime1, Word prime2) {
  Word seed = v[2];
  // The casts bring the sums back to Word's width, as the lanes wrap around on overflow. Any seed
  // passes; only the relation between the four lanes is tested.
  return v[0] == static_cast<Word>(seed + prime1 + prime2) && v[1] == static_cast<Word>(seed + prime2) &&
         v[3] == static_cast<Word>(seed - prime1);
}

Error refused(const char* what) { return make_error(Status::InvalidArg, "Saved state refused: ", what); }

}  // namespace

// Changing the seed or the length hashed here would make the fingerprints in existing saved states
// stop matching their secrets.
std::uint64_t secret_fingerprint(const std::uint8_t* secret) {
  return XXH3_64bits_withSeed(secret, kHasherSecretSize, kChecksumSeed);
}

std::size_t encode_state(const HasherState& state, std::uint8_t out[kMaxSavedSize]) {
  Writer w(out);
  w.bytes(kMagic, sizeof kMagic);
  w.u8(kVersion);
  w.u8(static_cast<std::uint8_t>(state.algorithm));
  bool secret = state.has_own_secret();
  w.u8(secret ? 1 : 0);
  w.u8(0);
  if (state.algorithm == Algorithm::Xxh32) {
    const XXH32_state_t& s = state.s32;
    w.u32(s.total_len_32);
    w.u32(s.large_len);
    for (std::uint32_t lane : s.v) w.u32(lane);
    // Only the buffered bytes are copied over the zeros. With memsize 5 the other 11 bytes stay
    // zero, so leftovers of earlier input neither alter the record nor make decode_state refuse
    // it.
    std::uint8_t mem[16] = {};
    std::memcpy(mem, s.mem32, s.memsize);
    w.bytes(mem, sizeof mem);
    w.u32(s.memsize);
  } else if (state.algorithm == Algorithm::Xxh64) {
    const XXH64_state_t& s = state.s64;
    w.u64(s.total_len);
    for (std::uint64_t lane : s.v) w.u64(lane);
    std::uint8_t mem[32] = {};
    std::memcpy(mem, s.mem64, s.memsize);
    w.bytes(mem, sizeof mem);
    w.u32(s.memsize);
    w.u32(0);
  } else {
    const XXH3_state_t& s = state.s3;
    // One field serves both modes; the mode byte in the header tells which of the two it holds.
    w.u64(secret ? secret_fingerprint(s.customSecret) : s.seed);
    w.u64(s.totalLen);
    w.u32(s.bufferedSize);
    w.u32(0);
    for (std::uint64_t lane : s.acc) w.u64(lane);
    std::uint8_t buffer[XXH3_INTERNALBUFFER_SIZE] = {};
    Kept kept = kept_xxh3(s.totalLen, s.bufferedSize);
    std::memcpy(buffer, s.buffer, s.bufferedSize);
    // The two copies never overlap: a tail is kept only below 64 buffered bytes, and it then
    // starts at 192 + bufferedSize. With 44 buffered, bytes 0 to 43 and 236 to 255 are kept and
    // those between stay zero. Without a tail this copies nothing.
    std::memcpy(buffer + kept.tail_from, s.buffer + kept.tail_from, XXH3_INTERNALBUFFER_SIZE - kept.tail_from);
    w.bytes(buffer, sizeof buffer);
  }
  return w.finish();
}

Result<SavedState> decode_state(const std::uint8_t* bytes, std::size_t size) {
  // The minimum of 16 bytes comes first: it keeps the reads of header bytes 4 to 7, and the
  // subtraction that finds the checksum, within the input.
  if (size < kHeaderSize + kChecksumSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    return refused("not a saved hasher state (too short, or no xxhS mark at its start)");
  }
  if (bytes[4] != kVersion) {
    return make_error(Status::InvalidArg, "Saved state refused: its format is version ", decimal(bytes[4]),
                      "; this version of xxhash-napi reads version ", decimal(kVersion));
  }
  std::uint8_t algorithm = bytes[5];
  if (!is_algorithm(algorithm)) {
    return make_error(Status::InvalidArg, "Saved state refused: unknown algorithm number ", decimal(algorithm));
  }
  // Zeroed, so the fields that belong to the other algorithms, and those the record does not
  // carry, have a defined value.
  SavedState saved{};
  saved.algorithm = static_cast<Algorithm>(algorithm);
  std::size_t expected = saved.algorithm == Algorithm::Xxh32   ? kSize32
                         : saved.algorithm == Algorithm::Xxh64 ? kSize64
                                                               : kSize3;
  // The exact size is what lets the Readers below go without bounds checks. It can be tested only
  // once the algorithm is known.
  if (size != expected) {
    return make_error(Status::InvalidArg, "Saved state refused: an ", algorithm_name(saved.algorithm), " state is ",
                      decimal(expected), " bytes, got ", decimal(size), " (truncated or extended)");
  }
  Reader tail(bytes + size - kChecksumSize);
  if (tail.u64() != XXH64(bytes, size - kChecksumSize, kChecksumSeed)) {
    return refused("its checksum does not match (the bytes were changed)");
  }
  // A matching checksum shows that the bytes are those that were summed, not that a stream could
  // hold such values, so each field is still checked from here on.
  if (bytes[6] > 1 || bytes[7] != 0) return refused("unknown mode");
  saved.with_secret = bytes[6] == 1;
  if (saved.with_secret && !is_xxh3(saved.algorithm)) return refused("only XXH3 states are made with a secret");

  Reader r(bytes + kHeaderSize);
  if (saved.algorithm == Algorithm::Xxh32) {
    XXH32_state_t& s = saved.s32;
    s.total_len_32 = r.u32();
    s.large_len = r.u32();
    for (std::uint32_t& lane : s.v) lane = r.u32();
    r.bytes(s.mem32, sizeof s.mem32);
    s.memsize = r.u32();
    if (s.large_len > 1) return refused("XXH32's large-input flag is neither 0 nor 1");
    // This also bounds memsize below 16, which the buffer check further down relies on for its
    // pointer and length. It holds after the 32-bit length wraps, because 2^32 is a multiple of
    // 16: a stream of 2^32 + 5 bytes has length 5, memsize 5 and large_len 1.
    if (s.memsize != s.total_len_32 % 16) return refused("XXH32's buffered size does not follow from its length");
    if (s.total_len_32 >= 16 && s.large_len == 0) return refused("XXH32's large-input flag is off past 16 bytes");
    // The flag decides here, not the length, since a wrapped length can be small although stripes
    // were consumed.
    if (s.large_len == 0 && !initial_lanes<std::uint32_t>(s.v, XXH_PRIME32_1, XXH_PRIME32_2)) {
      return refused("XXH32's lanes are not a seed's before the first stripe");
    }
    if (!all_zero(reinterpret_cast<const std::uint8_t*>(s.mem32) + s.memsize, sizeof s.mem32 - s.memsize)) {
      return refused("XXH32's buffer holds bytes past its buffered size");
    }
  } else if (saved.algorithm == Algorithm::Xxh64) {
    XXH64_state_t& s = saved.s64;
    s.total_len = r.u64();
    for (std::uint64_t& lane : s.v) lane = r.u64();
    r.bytes(s.mem64, sizeof s.mem64);
    s.memsize = r.u32();
    if (r.u32() != 0) return refused("XXH64's padding is not zero");
    // Keeps memsize below 32, so the subtraction in the buffer check cannot underflow.
    if (s.memsize != s.total_len % 32) return refused("XXH64's buffered size does not follow from its length");
    if (s.total_len < 32 && !initial_lanes<std::uint64_t>(s.v, XXH_PRIME64_1, XXH_PRIME64_2)) {
      return refused("XXH64's lanes are not a seed's before the first stripe");
    }
    if (!all_zero(reinterpret_cast<const std::uint8_t*>(s.mem64) + s.memsize, sizeof s.mem64 - s.memsize)) {
      return refused("XXH64's buffer holds bytes past its buffered size");
    }
  } else {
    saved.key = r.u64();
    saved.total = r.u64();
    saved.buffered = r.u32();
    if (r.u32() != 0) return refused("XXH3's padding is not zero");
    for (std::uint64_t& lane : saved.acc) lane = r.u64();
    r.bytes(saved.buffer, sizeof saved.buffer);
    // Must precede the checks below, which subtract the buffered size and use it as an offset into
    // the buffer.
    if (saved.buffered > XXH3_INTERNALBUFFER_SIZE) return refused("XXH3's buffered size is past its buffer");
    if (saved.total <= XXH3_INTERNALBUFFER_SIZE) {
      if (saved.buffered != saved.total) return refused("XXH3's buffered size is not its length, below 256 bytes");
      if (std::memcmp(saved.acc, kInitAcc, sizeof kInitAcc) != 0) {
        return refused("XXH3's accumulators are not the initial ones before the first stripe");
      }
    } else {
      // XXH3 empties a full buffer only when more input arrives, so the latest bytes stay in it.
      // At 256 bytes all 256 are buffered; at 257 fed one at a time, 256 are consumed and 1 is
      // buffered.
      if (saved.buffered == 0) return refused("XXH3 buffers at least a byte past 256 bytes");
      if ((saved.total - saved.buffered) % kStripe != 0) {
        return refused("XXH3's length less its buffered bytes is not whole stripes");
      }
    }
    Kept kept = kept_xxh3(saved.total, saved.buffered);
    // The first test keeps the subtraction from underflowing and skips a full buffer, which has no
    // unused gap.
    if (saved.buffered < kept.tail_from && !all_zero(saved.buffer + saved.buffered, kept.tail_from - saved.buffered)) {
      return refused("XXH3's buffer holds bytes that the stream cannot read");
    }
  }
  return saved;
}

void apply_state(const SavedState& saved, HasherState& into) {
  if (saved.algorithm == Algorithm::Xxh32) {
    into.algorithm = saved.algorithm;
    into.s32 = saved.s32;
  } else if (saved.algorithm == Algorithm::Xxh64) {
    into.algorithm = saved.algorithm;
    into.s64 = saved.s64;
  } else {
    // The reset sets what follows from the seed or secret (the secret
    // derived from a seed, the pointers, the block geometry); the saved
    // fields set the stream's place in it.
    if (saved.with_secret) {
      into.reset_with_own_secret(saved.algorithm);
    } else {
      into.reset_with_seed(saved.algorithm, saved.key);
    }
    XXH3_state_t& s = into.s3;
    // These writes have to follow the reset, which puts the accumulators and counters back to the
    // start of a stream.
    std::memcpy(s.acc, saved.acc, sizeof s.acc);
    std::memcpy(s.buffer, saved.buffer, sizeof s.buffer);
    s.bufferedSize = saved.buffered;
    s.totalLen = saved.total;
    // The stripe position within the block is not saved but derived. With a 192-byte secret a
    // block is (192 - 64) / 8 = 16 stripes, so 1500 bytes with 28 buffered gives 1472 / 64 = 23
    // stripes consumed, and 23 % 16 = 7. A wrong value would pair the next stripes with the wrong
    // part of the secret.
    s.nbStripesSoFar = static_cast<std::size_t>(((saved.total - saved.buffered) / kStripe) % kStripesPerBlock);
  }
}

}  // namespace xxh::hashers
