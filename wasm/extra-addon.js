// The extra add-on's exports on the WebAssembly backend: its encoded
// one-shot functions are the main add-on's hashes, written out; Xxh128 is
// one of the streaming classes; the crypto-style Hasher (copies, saved
// states) is wasm/hasher.js. Sloppy mode, as all of wasm/ (wasm/backend.js
// says why).

var instance = require('./instance.js');
var inputs = require('./inputs.js');
var napi = require('./napi-class.js');
var classes = require('./classes.js');
var encoded = require('./encoded.js');
var hasher = require('./hasher.js');
var intrinsics = require('./intrinsics.js');
var mainAddon = require('./main-addon.js');

// As the main add-on's: the class a factory of this add-on is instantiating.
var FACTORY = { klass: null };

// What wasm/hasher.js builds its class from. The instance and its views are
// read through getters: they are made on first load, and the views anew
// whenever memory grows.
var views = instance.current;
var internal = {
  get w() { return views.w; },
  get bytes() { return views.bytes; },
  get words() { return views.words; },
  get io() { return views.io; },
  SECRET_SIZE: inputs.SECRET_SIZE,
  INPUT_STRING_FIRST: inputs.INPUT_STRING_FIRST,
  setBytes: intrinsics.setBytes,
  moduleError: inputs.moduleError,
  seed32: inputs.seed32,
  seed64: inputs.seed64,
  uint8ArrayLength: inputs.uint8ArrayLength,
  readSecret: inputs.readSecret,
  makeBrand: napi.makeBrand,
  illegalInvocation: napi.illegalInvocation,
  wrap: napi.wrap,
  unwrap: napi.unwrap,
  State: napi.State,
  slotOf: function (kind) { return views.slots[kind]; },
  claim: instance.claim,
  claimFresh: instance.claimFresh,
  feed: inputs.feed,
  constructingFromFactory: napi.constructingFromFactory,
  newFactoryInstance: napi.newFactoryInstance,
  defineClass: napi.defineClass,
};

// The exports, new objects on every call; null when there is no module.
function loadExtra() {
  var main = mainAddon.loadMain();
  if (main === null) return null;
  return {
    encoded: encoded.encodedFunctions(main),
    Xxh128: classes.xxh128Class(FACTORY),
    Hasher: hasher.hasherClass(internal, FACTORY),
  };
}

module.exports = { loadExtra: loadExtra };
