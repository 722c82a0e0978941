// The built-ins the WebAssembly backend calls, taken when it is first
// required, before any user code can change them: a user's patch of
// TypedArray.prototype.set, say, must not reach the hash.
//
// Sloppy mode, as all of wasm/ (wasm/backend.js says why).

var TypedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
var getter = function (name) { return Object.getOwnPropertyDescriptor(TypedArrayPrototype, name).get; };

module.exports = {
  typedArrayName: getter(Symbol.toStringTag),
  viewLength: getter('length'),
  viewBuffer: getter('buffer'),
  viewOffset: getter('byteOffset'),
  setBytes: TypedArrayPrototype.set,
  encoder: new TextEncoder(),
  encodeInto: TextEncoder.prototype.encodeInto,
  substring: String.prototype.substring,
  charCodeAt: String.prototype.charCodeAt,
  construct: Reflect.construct,
  defineProperty: Object.defineProperty,
};
