// The main add-on's exports on the WebAssembly backend: what
// require('xxhash-napi') gives where no native add-on loads (wasm/backend.js
// says how the backend is made, and why it is in sloppy mode).

var instance = require('./instance.js');
var oneshot = require('./oneshot.js');
var napi = require('./napi-class.js');
var classes = require('./classes.js');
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

// The class that a factory of the add-on is instantiating on this thread,
// while it does: the add-on's constructors then return at once, leaving the
// object to it. One per add-on, as each native add-on has its own.
var FACTORY = { klass: null };

// This thread's instance, made on first use from the module source.js
// gives; false when there is no module.
function started() {
  if (!instance.started()) {
    var module = source.wasmModule();
    if (module === null) return false;
    instance.start(module);
  }
  return true;
}

// The exports, new objects on every call, as each environment gets its own
// from the native module; null when this copy of the package has no
// WebAssembly module, which the loader then reports.
function loadMain() {
  if (!started()) return null;
  var xxh3 = {
    xxh64: zeroLength(named('xxh64', function (input, seed) { return xxh3_64(input, seed); })),
    xxh64WithSecret: zeroLength(named('xxh64WithSecret', function (input, secret) { return xxh3_64WithSecret(input, secret); })),
    xxh128: zeroLength(named('xxh128', function (input, seed) { return xxh3_128(input, seed); })),
    xxh128WithSecret: zeroLength(named('xxh128WithSecret', function (input, secret) { return xxh3_128WithSecret(input, secret); })),
    Xxh3: classes.xxh3Class(FACTORY),
  };
  return {
    xxh32: zeroLength(named('xxh32', function (input, seed) { return xxh32(input, seed); })),
    xxh64: zeroLength(named('xxh64', function (input, seed) { return xxh64(input, seed); })),
    xxh3: xxh3,
    Xxh32: classes.xxh32Class(FACTORY),
    Xxh64: classes.xxh64Class(FACTORY),
  };
}

module.exports = { loadMain: loadMain };
