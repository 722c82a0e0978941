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
// module comes from), intrinsics.js (the built-ins, taken before user code
// runs), instance.js (the wasm instance, its memory and the hashers' slots),
// inputs.js (inputs, seeds, secrets and the module's errors), oneshot.js
// (the one-shot functions), napi-class.js (what Node-API does for classes),
// classes.js (the streaming classes), and the two add-ons made of them:
// main-addon.js, and extra-addon.js with encoded.js and hasher.js. A bundle
// of the web build that uses only the main add-on leaves the extra one out.

var mainAddon = require('./main-addon.js');
var extraAddon = require('./extra-addon.js');
var source = require('./source.js');

function load(name) {
  if (name === 'xxhash') return mainAddon.loadMain();
  if (name === 'xxhash_extra') return extraAddon.loadExtra();
  throw new Error('no WebAssembly build of the add-on ' + JSON.stringify(name));
}

module.exports = { load: load, wasmFile: source.wasmFile };
