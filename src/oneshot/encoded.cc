#include "oneshot/encoded.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "binding/convert.h"
#include "oneshot/hash_calls.h"
#include "xxhash/hash.h"

namespace xxh::oneshot {
namespace {

enum class Form : std::uint32_t { Hex = 0, Base64 = 1, Base64Url = 2, Buffer = 3 };

struct Canonical {
  std::uint8_t bytes[16];
  std::size_t size;
};

XXH_HOT_INLINE Canonical canonical(std::uint32_t hash) {
  Canonical c{{}, 4};
  for (int i = 0; i < 4; ++i) c.bytes[i] = static_cast<std::uint8_t>(hash >> (24 - 8 * i));
  return c;
}
XXH_HOT_INLINE Canonical canonical(std::uint64_t hash) {
  Canonical c{{}, 8};
  for (int i = 0; i < 8; ++i) c.bytes[i] = static_cast<std::uint8_t>(hash >> (56 - 8 * i));
  return c;
}
XXH_HOT_INLINE Canonical canonical(hash::Hash128 hash) {
  Canonical c{{}, 16};
  for (int i = 0; i < 8; ++i) {
    c.bytes[i] = static_cast<std::uint8_t>(hash.high >> (56 - 8 * i));
    c.bytes[8 + i] = static_cast<std::uint8_t>(hash.low >> (56 - 8 * i));
  }
  return c;
}

XXH_HOT_INLINE Result<napi_value> latin1_string(napi_env env, const char* text, std::size_t size) {
  napi_value result = nullptr;
  napi_status status = napi_create_string_latin1(env, text, size, &result);
  return made(status, result, "Failed to create a string");
}

// Eight lower-case hex digits of `word`, most significant first, without a
// loop or a table: each nibble is spread to a byte of its own, then turned
// into its digit in all eight bytes at once.
XXH_HOT_INLINE void hex_word(std::uint32_t word, char* out) {
  std::uint64_t x = word;
  x = ((x & 0xffff0000ULL) << 16) | (x & 0xffffULL);
  x = ((x & 0x0000ff000000ff00ULL) << 8) | (x & 0x000000ff000000ffULL);
  x = ((x & 0x00f000f000f000f0ULL) << 4) | (x & 0x000f000f000f000fULL);
  // 1 in each byte whose nibble is 10 or more: those get 'a' - 10, not '0'.
  std::uint64_t letters = ((x + 0x0606060606060606ULL) >> 4) & 0x0101010101010101ULL;
  x += 0x3030303030303030ULL + letters * ('a' - '0' - 10);
  // The least significant nibble is in the lowest byte, so first in memory
  // on a little-endian machine: reversed, the most significant comes first.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  x = __builtin_bswap64(x);
#endif
  std::memcpy(out, &x, 8);
}

#if defined(__SSE2__)
// Sixteen digits of `hash` in a few SSE2 instructions: the bytes in
// big-endian order, each split into its two nibbles, and every nibble turned
// into its digit at once.
XXH_HOT_INLINE void hex_u64(std::uint64_t hash, char* out) {
  __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(hash)));
  __m128i low_nibbles = _mm_set1_epi8(0x0f);
  __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibbles);
  __m128i low = _mm_and_si128(bytes, low_nibbles);
  __m128i nibbles = _mm_unpacklo_epi8(high, low);
  __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
  __m128i digits = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digits);
}
#else
XXH_HOT_INLINE void hex_u64(std::uint64_t hash, char* out) {
  hex_word(static_cast<std::uint32_t>(hash >> 32), out);
  hex_word(static_cast<std::uint32_t>(hash), out + 8);
}
#endif

XXH_HOT_INLINE Result<napi_value> hex(napi_env env, std::uint32_t hash) {
  char text[8];
  hex_word(hash, text);
  return latin1_string(env, text, sizeof text);
}
XXH_HOT_INLINE Result<napi_value> hex(napi_env env, std::uint64_t hash) {
  char text[16];
  hex_u64(hash, text);
  return latin1_string(env, text, sizeof text);
}
XXH_HOT_INLINE Result<napi_value> hex(napi_env env, hash::Hash128 hash) {
  char text[32];
  hex_u64(hash.high, text);
  hex_u64(hash.low, text + 16);
  return latin1_string(env, text, sizeof text);
}

// Padded base64, or unpadded base64url, as Buffer#toString writes them.
[[gnu::noinline]] Result<napi_value> base64(napi_env env, const Canonical& c, bool url) {
  const char* digits = url ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                           : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  char text[24];
  std::size_t out = 0;
  for (std::size_t i = 0; i < c.size; i += 3) {
    std::uint32_t group = std::uint32_t{c.bytes[i]} << 16;
    std::size_t have = c.size - i < 3 ? c.size - i : 3;
    if (have > 1) group |= std::uint32_t{c.bytes[i + 1]} << 8;
    if (have > 2) group |= c.bytes[i + 2];
    for (std::size_t k = 0; k < have + 1; ++k) text[out++] = digits[(group >> (18 - 6 * k)) & 63];
    if (!url) {
      for (std::size_t k = have + 1; k < 4; ++k) text[out++] = '=';
    }
  }
  return latin1_string(env, text, out);
}

[[gnu::noinline]] Result<napi_value> hex_of_bytes(napi_env env, const Canonical& c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char text[32];
  for (std::size_t i = 0; i < c.size; ++i) {
    text[2 * i] = kDigits[c.bytes[i] >> 4];
    text[2 * i + 1] = kDigits[c.bytes[i] & 15];
  }
  return latin1_string(env, text, 2 * c.size);
}

[[gnu::cold]] Result<napi_value> form_error(std::uint32_t form) {
  return make_error(Status::InvalidArg, "Unknown output form ", decimal(form));
}

// Any form but the hex default, which is the one passed without a form.
[[gnu::noinline]] Result<napi_value> make_other_form(napi_env env, napi_value form_arg, const Canonical& c) {
  std::uint32_t form = 0;
  if (auto error = failed(napi_get_value_uint32(env, form_arg, &form), "Output form must be a number")) {
    return std::move(*error);
  }
  switch (static_cast<Form>(form)) {
    case Form::Hex:
      return hex_of_bytes(env, c);
    case Form::Base64:
      return base64(env, c, false);
    case Form::Base64Url:
      return base64(env, c, true);
    case Form::Buffer:
      return make_buffer_copy(env, c.bytes, c.size);
    default:
      return form_error(form);
  }
}

// The form argument, read only when it is there: the hex default costs nothing.
template <class Hash>
XXH_HOT_INLINE Result<napi_value> make_result(napi_env env, napi_value form_arg, Hash hash) {
  if (__builtin_expect(form_arg == nullptr, 1)) return hex(env, hash);
  return make_other_form(env, form_arg, canonical(hash));
}

// The hash is made inside with_hash_input, its text after it returns: a
// string's input sits in a 12 KiB stack buffer there, and text written at
// the bottom of that frame would alias the input's lines as the CPU reads
// them (4 KiB apart), which costs more than the rest of the call.
template <InputOrder Order, auto ReadSecond, auto Hash>
XXH_HOT_INLINE Result<napi_value> one_shot(napi_env env, napi_callback_info info) {
  CallbackArgs<3> args;
  if (Result<Unit> read = read_callback_args(env, info, args, Receiver::Unused); !read) return read.take_error();
  using HashValue = decltype(Hash(ByteView{}, ReadSecond(env, nullptr).value()));
  Result<HashValue> hash =
      with_hash_input<Order>(env, args.argv[0], [env, &args](ByteView input) XXH_HOT_LAMBDA -> Result<HashValue> {
        auto second = ReadSecond(env, args.optional(1));
        if (!second) return second.take_error();
        return Hash(input, second.value());
      });
  if (!hash) return hash.take_error();
  return make_result(env, args.optional(2), hash.value());
}

}  // namespace

napi_value xxh32_encoded(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::ByteArrayFirst, read_seed32, hash32>>(env, info);
}
napi_value xxh64_encoded(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::ByteArrayFirst, read_seed64, hash64>>(env, info);
}
napi_value xxh3_64_encoded(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::ByteArrayFirst, read_seed64, hash3_64>>(env, info);
}
napi_value xxh3_64_with_secret_encoded(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::StringFirst, read_secret, hash3_64_secret>>(env, info);
}
napi_value xxh3_128_encoded(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::StringFirst, read_seed64, hash3_128>>(env, info);
}
napi_value xxh3_128_with_secret_encoded(napi_env env, napi_callback_info info) {
  return js_callback<one_shot<InputOrder::StringFirst, read_secret, hash3_128_secret>>(env, info);
}

}  // namespace xxh::oneshot
