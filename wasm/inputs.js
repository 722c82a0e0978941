// What the WebAssembly backend's functions take: hash inputs copied into
// wasm memory, seeds and secrets read as Node-API reads them, and the errors
// the native module throws for each wrong one, word for word.
//
// Every input reaches wasm memory by a copy into one fixed region: bytes by
// TypedArray.prototype.set, strings by TextEncoder.encodeInto straight into
// that memory (which encodes lone surrogates as U+FFFD, as Buffer.from does).
// An input longer than the region goes through in pieces of it, hashed as a
// stream, which gives the one-shot value: memory never grows for an input,
// so no string is too long for it.
//
// Sloppy mode, as all of wasm/ (wasm/backend.js says why).

var intrinsics = require('./intrinsics.js');
var instance = require('./instance.js');

var typedArrayName = intrinsics.typedArrayName;
var viewLength = intrinsics.viewLength;
var viewBuffer = intrinsics.viewBuffer;
var viewOffset = intrinsics.viewOffset;
var setBytes = intrinsics.setBytes;
var encoder = intrinsics.encoder;
var encodeInto = intrinsics.encodeInto;
var substring = intrinsics.substring;
var charCodeAt = intrinsics.charCodeAt;

var REGION = instance.REGION;
var SECRET_SIZE = 192;
var SECRET_SIZE_MIN = 136;

var bytes = null;
var region = null;
var IO = 0;
var SECRET = 0;
instance.onViews(function (v) {
  bytes = v.bytes;
  region = v.region;
  IO = v.io;
  SECRET = v.secret;
});

// ---- errors, as the native module makes them ---------------------------------

function moduleError(code, message) {
  var error = new Error(message);
  error.code = code;
  return error;
}

// "non" for "none": the module's error protocol gives these so; kept exactly, on purpose.
var INPUT_BYTES_FIRST = 'Value is non of these types `Uint8Array`, `String`, ';
var INPUT_STRING_FIRST = 'Value is non of these types `String`, `Uint8Array`, ';

// napi_typeof's names, for a value that is none of undefined, null, number.
function typeName(value) {
  switch (typeof value) {
    case 'boolean': return 'Boolean';
    case 'string': return 'String';
    case 'symbol': return 'Symbol';
    case 'function': return 'Function';
    case 'bigint': return 'BigInt';
    case 'object': return 'Object';
    default: return 'Unknown';
  }
}

// napi_typedarray_type of each typed array, for the wrong-element-type message.
var TYPED_ARRAY_TYPES = {
  Int8Array: 0, Uint8Array: 1, Uint8ClampedArray: 2, Int16Array: 3, Uint16Array: 4, Int32Array: 5,
  Uint32Array: 6, Float32Array: 7, Float64Array: 8, BigInt64Array: 9, BigUint64Array: 10, Float16Array: 11,
};

// ---- hash inputs --------------------------------------------------------------

// 1 for a Uint8Array (a Buffer included, of any realm), 0 for a string, -1
// for anything else: the two kinds of input, tested as Node-API tests them.
function inputKind(value) {
  if (typeof value === 'string') return 0;
  return typedArrayName.call(value) === 'Uint8Array' ? 1 : -1;
}

// The kind of a hash input, or the module's error, whose types come in
// `order` (each function names them in its own).
function checkInput(input, order) {
  var type = inputKind(input);
  if (type < 0) throw moduleError('InvalidArg', order);
  return type;
}

// Of the text that encodeStart() left unfinished: the UTF-16 units that went
// into the input region, and the bytes they made there.
var startRead = 0;
var startWritten = 0;

// Encodes as much of `text` as the input region holds, into it: gives the
// bytes written when that is all of it, else -1, and feedRest() goes on.
function encodeStart(text) {
  var units = text.length;
  // Short ASCII strings are quicker written here than by a call out.
  if (units <= 32) {
    var i = 0;
    for (; i < units; i++) {
      var c = text.charCodeAt(i);
      if (c >= 0x80) break;
      bytes[IO + i] = c;
    }
    if (i === units) return units;
  }
  // A text that may fit is encoded whole; a longer one a piece at a time
  // (Chromium's encodeInto takes time for all of the text it is given, not
  // only for what fits).
  var r = encodeInto.call(encoder, units <= REGION ? text : substring.call(text, 0, pieceEnd(text, 0, REGION)), region);
  if (r.read === units) return r.written;
  startRead = r.read;
  startWritten = r.written;
  return -1;
}

// UTF-16 units that always fit the region once encoded (3 bytes at most each).
var PIECE = Math.floor(REGION / 3);

// The end of the piece of `text` from `from`: `size` units on, or one fewer
// so as not to split a surrogate pair, which would encode as two U+FFFD.
function pieceEnd(text, from, size) {
  var end = from + size;
  if (end >= text.length) return text.length;
  var last = charCodeAt.call(text, end - 1);
  return last >= 0xd800 && last <= 0xdbff ? end - 1 : end;
}

// Feeds the input region, then the rest of `text` in pieces, to `update` of
// the state at `state`: what follows an encodeStart(text) that gave -1.
function feedRest(update, state, text) {
  var read = startRead;
  update(state, IO, startWritten);
  // Pieces of a region's worth of units while they fit (ASCII), then of a
  // third of that, which always fit: encodeInto stops where the region is
  // full, at a character's edge, and the next piece starts there.
  var size = REGION;
  while (read < text.length) {
    var end = pieceEnd(text, read, size);
    var r = encodeInto.call(encoder, substring.call(text, read, end), region);
    update(state, IO, r.written);
    if (r.read < end - read) size = PIECE;
    read += r.read;
  }
}

// Feeds bytes [from, length) of a Uint8Array to `update`, in region-sized pieces.
function feedBytes(update, state, input, from, length) {
  var buffer = viewBuffer.call(input);
  var offset = viewOffset.call(input);
  for (var at = from; at < length; at += REGION) {
    var n = Math.min(REGION, length - at);
    setBytes.call(bytes, new Uint8Array(buffer, offset + at, n), IO);
    update(state, IO, n);
  }
}

// Feeds a hash input to the state in `at`, for update(); then, if the input
// went in pieces, `settle(at)` when given.
function feed(update, at, input, order, settle) {
  var type = inputKind(input);
  if (type < 0) throw moduleError('InvalidArg', order);
  if (type === 1) {
    var n = viewLength.call(input);
    if (n <= REGION) {
      if (n !== 0) {
        setBytes.call(bytes, input, IO);
        update(at, IO, n);
      }
    } else {
      feedBytes(update, at, input, 0, n);
      if (settle !== undefined) settle(at);
    }
    return;
  }
  var written = encodeStart(input);
  if (written >= 0) {
    update(at, IO, written);
  } else {
    feedRest(update, at, input);
    if (settle !== undefined) settle(at);
  }
}

// ---- seeds and secrets --------------------------------------------------------

// A number as napi_get_value_uint32 reads it (wasm's i32 conversion is the
// same ToUint32, bit for bit), 0 when absent.
function seed32(seed) {
  if (typeof seed === 'number') return seed;
  if (seed === undefined || seed === null) return 0;
  throw moduleError('NumberExpected', 'Failed to convert napi value ' + typeName(seed) + ' into `uint32`');
}

// The magnitude of a BigInt (wasm's i64 conversion keeps its low 64 bits), 0
// when absent.
function seed64(seed) {
  if (typeof seed === 'bigint') return seed < 0n ? -seed : seed;
  if (seed === undefined || seed === null) return 0n;
  throw moduleError('BigintExpected', '');
}

// The length of a Uint8Array, refusing anything else as read_uint8_array does.
function uint8ArrayLength(value) {
  var name = typedArrayName.call(value);
  if (name === undefined) throw moduleError('InvalidArg', 'Get TypedArray info failed');
  if (name !== 'Uint8Array') throw moduleError('InvalidArg', 'Expected Uint8Array, got ' + TYPED_ARRAY_TYPES[name]);
  return viewLength.call(value);
}

function readSecret(secret, exact) {
  var size = uint8ArrayLength(secret);
  if (exact) {
    if (size !== SECRET_SIZE) throw moduleError('InvalidArg', 'Secret must be exactly 192 bytes, got ' + size);
  } else if (size < SECRET_SIZE_MIN) {
    throw moduleError('InvalidArg', 'Secret must be at least 136 bytes, got ' + size);
  }
  return size;
}

// Copies a secret of `size` bytes past the input region, where the one-shot
// functions with a secret read it; gives its size.
function copySecret(secret, size) {
  if (!instance.makeSecretRoom(size)) {
    throw moduleError('GenericFailure', 'A secret of ' + size + ' bytes could not be copied');
  }
  setBytes.call(bytes, secret, SECRET);
  return size;
}

module.exports = {
  SECRET_SIZE: SECRET_SIZE,
  INPUT_BYTES_FIRST: INPUT_BYTES_FIRST,
  INPUT_STRING_FIRST: INPUT_STRING_FIRST,
  moduleError: moduleError,
  checkInput: checkInput,
  encodeStart: encodeStart,
  feedRest: feedRest,
  feedBytes: feedBytes,
  feed: feed,
  seed32: seed32,
  seed64: seed64,
  uint8ArrayLength: uint8ArrayLength,
  readSecret: readSecret,
  copySecret: copySecret,
};
