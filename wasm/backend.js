// The WebAssembly backend: the module's exports, made in JavaScript around
// the same xxHash code compiled to wasm (src/wasm/), for where no native
// add-on loads. `load(name)` gives an object shaped as the native add-on
// `name` ('xxhash' or 'xxhash_extra'), with the same behaviour and the same
// errors, checked in the same order.
//
// Sloppy mode on purpose, here and in every file of wasm/: the native
// module's functions are sloppy-mode functions to JavaScript (own
// `arguments`, `caller` and `prototype`), and so are these. Each has its
// `length` set to 0, as Node-API's functions have.
//
// Its parts, each requiring only those before it: source.js (where the
// module comes from), intrinsics.js (the
// built-ins, taken before user code runs), instance.js (the wasm instance,
// its memory and the hashers' slots), inputs.js (inputs, seeds, secrets and
// the module's errors), oneshot.js (the one-shot functions), napi-class.js
// (what Node-API does for classes) and classes.js (the streaming classes);
// the extra add-on's encoded.js and hasher.js are made from what this file
// hands them.

var instance = require('./instance.js');
var inputs = require('./inputs.js');
var oneshot = require('./oneshot.js');
var napi = require('./napi-class.js');
var classes = require('./classes.js');
var encoded = require('./encoded.js');
var hasher = require('./hasher.js');
var intrinsics = require('./intrinsics.js');
var source = require('./source.js');

// The one-shot functions, called by each load's own functions of the same name.
var xxh32 = oneshot.xxh32;
var xxh64 = oneshot.xxh64;
var xxh3_64 = oneshot.xxh3_64;
var xxh3_64WithSecret = oneshot.xxh3_64WithSecret;
var xxh3_128 = oneshot.xxh3_128;
var xxh3_128WithSecret = oneshot.xxh3_128WithSecret;
var zeroLength = napi.zeroLength;
var named = napi.named;

// The class that a factory of an add-on is instantiating on this thread,
// while it does: that add-on's constructors then return at once, leaving the
// object to it. One per add-on, as each native add-on has its own.
var FACTORIES = { xxhash: { klass: null }, xxhash_extra: { klass: null } };

// The exports of one add-on, new objects on every call, as each environment
// gets its own from the native module; null when this copy of the package
// has no WebAssembly module, which the loader then reports.
function load(name) {
  if (!instance.started()) {
    var module = source.wasmModule();
    if (module === null) return null;
    instance.start(module);
  }
  if (name === 'xxhash') {
    var xxh3 = {
      xxh64: zeroLength(named('xxh64', function (input, seed) { return xxh3_64(input, seed); })),
      xxh64WithSecret: zeroLength(named('xxh64WithSecret', function (input, secret) { return xxh3_64WithSecret(input, secret); })),
      xxh128: zeroLength(named('xxh128', function (input, seed) { return xxh3_128(input, seed); })),
      xxh128WithSecret: zeroLength(named('xxh128WithSecret', function (input, secret) { return xxh3_128WithSecret(input, secret); })),
      Xxh3: classes.xxh3Class(FACTORIES.xxhash),
    };
    return {
      xxh32: zeroLength(named('xxh32', function (input, seed) { return xxh32(input, seed); })),
      xxh64: zeroLength(named('xxh64', function (input, seed) { return xxh64(input, seed); })),
      xxh3: xxh3,
      Xxh32: classes.xxh32Class(FACTORIES.xxhash),
      Xxh64: classes.xxh64Class(FACTORIES.xxhash),
    };
  }
  // Its encoded one-shot functions are the hashes above, written out; the
  // crypto-style Hasher (copies, saved states) is wasm/hasher.js.
  if (name === 'xxhash_extra') {
    return {
      encoded: encoded.encodedFunctions(load('xxhash')),
      Xxh128: classes.xxh128Class(FACTORIES.xxhash_extra),
      Hasher: hasher.hasherClass(internal, FACTORIES.xxhash_extra),
    };
  }
  throw new Error('no WebAssembly build of the add-on ' + JSON.stringify(name));
}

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

module.exports = { load: load, wasmFile: source.wasmFile };
