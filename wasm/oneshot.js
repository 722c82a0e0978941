// The WebAssembly backend's one-shot functions: XXH32, XXH64 and XXH3 of 64
// and 128 bits, with a seed or a secret. Each hashes an input that fits the
// input region in one call, and a longer one as a stream in the chunked
// one-shot state of its kind. The input is checked first, then the seed or
// secret, then the input is copied.
//
// Sloppy mode, as all of wasm/ (wasm/backend.js says why).

var setBytes = require('./intrinsics.js').setBytes;
var viewLength = require('./intrinsics.js').viewLength;
var instance = require('./instance.js');
var inputs = require('./inputs.js');

var REGION = instance.REGION;
var u128 = instance.u128;
var INPUT_BYTES_FIRST = inputs.INPUT_BYTES_FIRST;
var INPUT_STRING_FIRST = inputs.INPUT_STRING_FIRST;
var checkInput = inputs.checkInput;
var encodeStart = inputs.encodeStart;
var feedRest = inputs.feedRest;
var feedBytes = inputs.feedBytes;
var seed32 = inputs.seed32;
var seed64 = inputs.seed64;
var readSecret = inputs.readSecret;
var copySecret = inputs.copySecret;

var w = null;
var bytes = null;
var words = null;
var IO = 0;
var SECRET = 0;
var slots = null;
instance.onViews(function (v) {
  w = v.w;
  bytes = v.bytes;
  words = v.words;
  IO = v.io;
  SECRET = v.secret;
  slots = v.slots;
});

function xxh32(input, seed) {
  var type = checkInput(input, INPUT_BYTES_FIRST);
  var s = seed32(seed);
  if (type === 1) {
    var n = viewLength.call(input);
    if (n <= REGION) {
      if (n !== 0) setBytes.call(bytes, input, IO);
      return w.h32(IO, n, s) >>> 0;
    }
    var state = slots[0].scratch;
    w.s32_reset(state, s);
    feedBytes(w.s32_update, state, input, 0, n);
    return w.s32_digest(state) >>> 0;
  }
  var written = encodeStart(input);
  if (written >= 0) return w.h32(IO, written, s) >>> 0;
  var scratch = slots[0].scratch;
  w.s32_reset(scratch, s);
  feedRest(w.s32_update, scratch, input);
  return w.s32_digest(scratch) >>> 0;
}

function xxh64(input, seed) {
  var type = checkInput(input, INPUT_BYTES_FIRST);
  var s = seed64(seed);
  var state = slots[1].scratch;
  if (type === 1) {
    var n = viewLength.call(input);
    if (n <= REGION) {
      if (n !== 0) setBytes.call(bytes, input, IO);
      w.h64(IO, n, s);
      return words[0];
    }
    w.s64_reset(state, s);
    feedBytes(w.s64_update, state, input, 0, n);
  } else {
    var written = encodeStart(input);
    if (written >= 0) {
      w.h64(IO, written, s);
      return words[0];
    }
    w.s64_reset(state, s);
    feedRest(w.s64_update, state, input);
  }
  w.s64_digest(state);
  return words[0];
}

// XXH3, 64 or 128 bits (`wide`), with a seed or with a secret of `secretSize`
// bytes already at SECRET.
function xxh3(input, type, wide, seed, secretSize) {
  var state = slots[2].scratch;
  var n = 0;
  if (type === 1) {
    n = viewLength.call(input);
    if (n <= REGION && n !== 0) setBytes.call(bytes, input, IO);
  } else {
    n = encodeStart(input);
    if (n < 0) n = REGION + 1;
  }
  if (n <= REGION) {
    if (secretSize === 0) {
      if (wide) w.h3_128(IO, n, seed);
      else w.h3_64(IO, n, seed);
    } else if (wide) {
      w.h3_128s(IO, n, SECRET, secretSize);
    } else {
      w.h3_64s(IO, n, SECRET, secretSize);
    }
    return wide ? u128() : words[0];
  }
  if (secretSize === 0) w.s3_reset_seed(state, seed);
  else w.s3_reset_secret(state, SECRET, secretSize);
  if (type === 1) feedBytes(w.s3_update, state, input, 0, n);
  else feedRest(w.s3_update, state, input);
  if (wide) {
    w.s3_digest128(state);
    return u128();
  }
  w.s3_digest64(state);
  return words[0];
}

function xxh3_64(input, seed) {
  var type = checkInput(input, INPUT_BYTES_FIRST);
  return xxh3(input, type, false, seed64(seed), 0);
}

function xxh3_64WithSecret(input, secret) {
  var type = checkInput(input, INPUT_STRING_FIRST);
  var size = readSecret(secret, false);
  return xxh3(input, type, false, 0n, copySecret(secret, size));
}

function xxh3_128(input, seed) {
  var type = checkInput(input, INPUT_STRING_FIRST);
  return xxh3(input, type, true, seed64(seed), 0);
}

function xxh3_128WithSecret(input, secret) {
  var type = checkInput(input, INPUT_STRING_FIRST);
  var size = readSecret(secret, false);
  return xxh3(input, type, true, 0n, copySecret(secret, size));
}

module.exports = {
  xxh32: xxh32,
  xxh64: xxh64,
  xxh3_64: xxh3_64,
  xxh3_64WithSecret: xxh3_64WithSecret,
  xxh3_128: xxh3_128,
  xxh3_128WithSecret: xxh3_128WithSecret,
};
