// Not strict, as the rest of the backend: a sloppy function has the own
// properties (arguments, caller) that a native function shows.
// The extra add-on's encoded one-shot functions, for the WebAssembly backend:
// the hash from the backend's own one-shot function (so its checks and
// errors are the main functions'), then written in the form asked for:
// left out, hex; 1 base64; 2 base64url; 3 the canonical bytes in a Buffer.

function canonical(value, bits) {
  const out = Buffer.allocUnsafe(bits / 8);
  if (bits === 32) out.writeUInt32BE(value);
  else if (bits === 64) out.writeBigUInt64BE(value);
  else {
    out.writeBigUInt64BE(value >> 64n, 0);
    out.writeBigUInt64BE(BigInt.asUintN(64, value), 8);
  }
  return out;
}

function written(value, bits, form) {
  if (form === undefined) return value.toString(16).padStart(bits / 4, '0');
  const bytes = canonical(value, bits);
  if (form === 3) return bytes;
  return bytes.toString(form === 1 ? 'base64' : 'base64url');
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
