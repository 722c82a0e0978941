// The WebAssembly backend's streaming classes: Xxh32 and Xxh64, made with a
// seed; Xxh3 (main add-on) and Xxh128 (extra add-on), made by their
// factories withSeed and withSecret. Each call makes a new class, as each
// environment gets its own from the native module.
//
// Sloppy mode, as all of wasm/ (wasm/backend.js says why): these are the
// functions users see.

var setBytes = require('./intrinsics.js').setBytes;
var defineProperty = require('./intrinsics.js').defineProperty;
var instance = require('./instance.js');
var inputs = require('./inputs.js');
var napi = require('./napi-class.js');

var claim = instance.claim;
var claimFresh = instance.claimFresh;
var u128 = instance.u128;
var moduleError = inputs.moduleError;
var feed = inputs.feed;
var seed32 = inputs.seed32;
var seed64 = inputs.seed64;
var readSecret = inputs.readSecret;
var SECRET_SIZE = inputs.SECRET_SIZE;
var INPUT_STRING_FIRST = inputs.INPUT_STRING_FIRST;
var makeBrand = napi.makeBrand;
var illegalInvocation = napi.illegalInvocation;
var State = napi.State;
var wrap = napi.wrap;
var unwrap = napi.unwrap;
var constructingFromFactory = napi.constructingFromFactory;
var newFactoryInstance = napi.newFactoryInstance;
var defineClass = napi.defineClass;

var w = null;
var bytes = null;
var words = null;
var IO = 0;
instance.onViews(function (v) {
  w = v.w;
  bytes = v.bytes;
  words = v.words;
  IO = v.io;
});

// Each class's tag on its states (the Hasher's is 5, wasm/hasher.js).
var TAG_XXH32 = 1;
var TAG_XXH64 = 2;
var TAG_XXH3 = 3;
var TAG_XXH128 = 4;

// Xxh32 and Xxh64: a constructor with an optional seed; reset(seed?).
function seededClass(factory, className, tag, kind, readSeed, reset, update, digest) {
  var brand = makeBrand();
  var klass = function (seed) {
    if (new.target !== undefined) brand.add(this);
    if (constructingFromFactory(factory, new.target)) return;
    if (new.target === undefined) {
      throw moduleError('InvalidArg', 'Class constructor ' + className + " cannot be invoked without 'new'");
    }
    var s = readSeed(seed);
    var state = new State(tag, kind);
    wrap(this, state, 'constructor');
    reset(claimFresh(state), s);
  };
  defineProperty(klass, 'name', { value: className });
  return defineClass(klass, {
    digest: function () {
      if (!brand.has(this)) throw illegalInvocation();
      var state = unwrap(this, tag, className);
      return digest(claim(state));
    },
    reset: function (seed) {
      if (!brand.has(this)) throw illegalInvocation();
      var state = unwrap(this, tag, className);
      var s = readSeed(seed);
      reset(claim(state), s);
    },
    update: function (input) {
      if (!brand.has(this)) throw illegalInvocation();
      var state = unwrap(this, tag, className);
      feed(update, claim(state), input, INPUT_STRING_FIRST);
      return this;
    },
  }, {});
}

// Xxh3 and Xxh128: no constructor; withSeed(seed?), withSecret(secret); reset().
function factoryMadeClass(factory, className, tag, digest) {
  var brand = makeBrand();
  var klass = function () {
    if (new.target !== undefined) brand.add(this);
    if (!constructingFromFactory(factory, new.target)) throw new Error('Class contains no `constructor`, can not new it!');
  };
  defineProperty(klass, 'name', { value: className });
  var methods = {
    digest: function () {
      if (!brand.has(this)) throw illegalInvocation();
      var state = unwrap(this, tag, className);
      return digest(claim(state));
    },
    reset: function () {
      if (!brand.has(this)) throw illegalInvocation();
      var state = unwrap(this, tag, className);
      w.s3_restart(claim(state));
    },
    update: function (input) {
      if (!brand.has(this)) throw illegalInvocation();
      var state = unwrap(this, tag, className);
      feed(w.s3_update, claim(state), input, INPUT_STRING_FIRST);
      return this;
    },
  };
  // Nameless, as napi_define_class makes static methods.
  var statics = {
    withSecret: (0, function (secret) {
      readSecret(secret, true);
      // Copied before any JavaScript runs: the instance's constructor could
      // change or detach the caller's array.
      var copy = new Uint8Array(SECRET_SIZE);
      setBytes.call(copy, secret);
      var instance = newFactoryInstance(factory, this, 'withSecret');
      var state = new State(tag, 2);
      wrap(instance, state, 'withSecret');
      var at = claimFresh(state);
      setBytes.call(bytes, copy, IO);
      w.s3_reset_own_secret(at, IO);
      return instance;
    }),
    withSeed: (0, function (seed) {
      var s = seed64(seed);
      var instance = newFactoryInstance(factory, this, 'withSeed');
      var state = new State(tag, 2);
      wrap(instance, state, 'withSeed');
      w.s3_reset_seed(claimFresh(state), s);
      return instance;
    }),
  };
  return defineClass(klass, methods, statics);
}

function digest32(at) { return w.s32_digest(at) >>> 0; }
function digest64(at) {
  w.s64_digest(at);
  return words[0];
}
function digest3(at) {
  w.s3_digest64(at);
  return words[0];
}
function digest128(at) {
  w.s3_digest128(at);
  return u128();
}

// `factory`: the add-on's, which its factories set while they make an instance.
function xxh32Class(factory) {
  return seededClass(factory, 'Xxh32', TAG_XXH32, 0, seed32, function (at, s) { w.s32_reset(at, s); },
    function (at, p, n) { w.s32_update(at, p, n); }, digest32);
}

function xxh64Class(factory) {
  return seededClass(factory, 'Xxh64', TAG_XXH64, 1, seed64, function (at, s) { w.s64_reset(at, s); },
    function (at, p, n) { w.s64_update(at, p, n); }, digest64);
}

function xxh3Class(factory) {
  return factoryMadeClass(factory, 'Xxh3', TAG_XXH3, digest3);
}

function xxh128Class(factory) {
  return factoryMadeClass(factory, 'Xxh128', TAG_XXH128, digest128);
}

module.exports = { xxh32Class: xxh32Class, xxh64Class: xxh64Class, xxh3Class: xxh3Class, xxh128Class: xxh128Class };
