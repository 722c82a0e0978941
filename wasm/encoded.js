// Not strict, as the rest of the backend: a sloppy function has the own
// properties (arguments, caller) that a native function shows.
// The extra add-on's encoded one-shot functions, for the WebAssembly backend:
// the hash from the backend's own one-shot function (so its checks and
// errors are the main functions'), then written in the form asked for:
// left out, hex; 1 base64; 2 base64url; 3 the canonical bytes in a Buffer.

var bytesOf = require('../lib/platform/bytes.js');
var newBytes = bytesOf.newBytes;
var writeCanonical = bytesOf.writeCanonical;
var stringOfBytes = bytesOf.stringOfBytes;

// Two hex digits per byte value: a 32-bit hash is written from these, four
// lookups, where V8's Number toString(16) takes several times as long.
var HEX = [];
for (var i = 0; i < 256; i++) HEX.push((i < 16 ? '0' : '') + i.toString(16));

function written(value, bits, form) {
  if (form === undefined) {
    if (bits === 32) return HEX[value >>> 24] + HEX[(value >>> 16) & 255] + HEX[(value >>> 8) & 255] + HEX[value & 255];
    return value.toString(16).padStart(bits / 4, '0');
  }
  var bytes = writeCanonical(newBytes(bits / 8), value, bits);
  if (form === 3) return bytes;
  return stringOfBytes(bytes, form === 1 ? 'base64' : 'base64url');
}

function encodedOf(hash, bits, name) {
  const fn = function (input, seedOrSecret, form) {
    const value = seedOrSecret === null || seedOrSecret === undefined ? hash(input) : hash(input, seedOrSecret);
    return written(value, bits, form);
  };
  Object.defineProperty(fn, 'length', { value: 0 });
  Object.defineProperty(fn, 'name', { value: name });
  return fn;
}

// `main`: the backend's exports of the main add-on.
function encodedFunctions(main) {
  return {
    xxh32: encodedOf(main.xxh32, 32, 'xxh32'),
    xxh64: encodedOf(main.xxh64, 64, 'xxh64'),
    xxh3: encodedOf(main.xxh3.xxh64, 64, 'xxh3'),
    xxh3WithSecret: encodedOf(main.xxh3.xxh64WithSecret, 64, 'xxh3WithSecret'),
    xxh128: encodedOf(main.xxh3.xxh128, 128, 'xxh128'),
    xxh128WithSecret: encodedOf(main.xxh3.xxh128WithSecret, 128, 'xxh128WithSecret'),
  };
}

module.exports = { encodedFunctions };
