// The WebAssembly backend: the module's exports, made in JavaScript around
// the same xxHash code compiled to wasm (src/wasm/), for where no native
// add-on loads. `load(name)` gives an object shaped as the native add-on
// `name` ('xxhash' or 'xxhash_extra'), with the same behaviour and the same
// errors, checked in the same order.
//
// Sloppy mode on purpose: the native module's functions are sloppy-mode
// functions to JavaScript (own `arguments`, `caller` and `prototype`), and
// so are these. Each has its `length` set to 0, as Node-API's functions have.
//
// Every input reaches wasm memory by a copy into one fixed region: bytes by
// TypedArray.prototype.set, strings by TextEncoder.encodeInto straight into
// that memory (which encodes lone surrogates as U+FFFD, as Buffer.from does).
// An input longer than the region goes through in pieces of it, hashed as a
// stream, which gives the one-shot value: memory never grows for an input,
// so no string is too long for it.
//
// A hasher's state lives in JavaScript memory (a Uint8Array of its own),
// collected with the hasher; wasm memory holds one working copy per kind of
// state, that of the hasher used last, written back to its owner only when
// another hasher of that kind needs the place. Nothing in wasm memory belongs
// to a hasher, so nothing needs freeing when one is collected.

var fs = require('node:fs');
var path = require('node:path');

// Built from source (npm test) first, then the one the package ships.
var WASM_FILES = [
  path.join(__dirname, '..', 'build', 'xxhash.wasm'),
  path.join(__dirname, '..', 'prebuilds', 'wasm', 'xxhash.wasm'),
];

// Bytes of input per call into wasm; a longer input goes in pieces this big.
var REGION = 64 * 1024;
var SECRET_SIZE = 192;
var SECRET_SIZE_MIN = 136;

// ---- intrinsics, taken before any user code can change them ----------------

var TypedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
var getter = function (name) { return Object.getOwnPropertyDescriptor(TypedArrayPrototype, name).get; };
var typedArrayName = getter(Symbol.toStringTag);
var viewLength = getter('length');
var viewBuffer = getter('buffer');
var viewOffset = getter('byteOffset');
var setBytes = TypedArrayPrototype.set;
var encoder = new TextEncoder();
var encodeInto = TextEncoder.prototype.encodeInto;
var construct = Reflect.construct;
var defineProperty = Object.defineProperty;

// napi_typedarray_type of each typed array, for the wrong-element-type message.
var TYPED_ARRAY_TYPES = {
  Int8Array: 0, Uint8Array: 1, Uint8ClampedArray: 2, Int16Array: 3, Uint16Array: 4, Int32Array: 5,
  Uint32Array: 6, Float32Array: 7, Float64Array: 8, BigInt64Array: 9, BigUint64Array: 10, Float16Array: 11,
};

// ---- errors, as the native module makes them ---------------------------------

function moduleError(code, message) {
  var error = new Error(message);
  error.code = code;
  return error;
}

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

// ---- the wasm instance: one per thread, made on first use -------------------

var w = null; // the instance's exports
var memory = null;
var bytes = null; // all of memory
var words = null; // the results, as unsigned 64-bit words
var IO = 0; // the input region
var SECRET = 0; // past it: a secret
var secretRoom = 0;
var region = null; // the input region, for encodeInto
var slots = null; // per kind of state: { at, size, view, owner, scratch }

// The module's file, or null when this copy of the package has none (a
// source checkout that has not built it).
function wasmFile() {
  for (var i = 0; i < WASM_FILES.length; i++) if (fs.existsSync(WASM_FILES[i])) return WASM_FILES[i];
  return null;
}

function views() {
  var buffer = memory.buffer;
  bytes = new Uint8Array(buffer);
  words = new BigUint64Array(buffer, w.result_addr(), 2);
  region = new Uint8Array(buffer, IO, REGION);
  if (slots) for (var k = 0; k < 3; k++) slots[k].view = new Uint8Array(buffer, slots[k].at, slots[k].size);
}

function start(file) {
  var module = new WebAssembly.Module(fs.readFileSync(file));
  var instance = new WebAssembly.Instance(module, {});
  w = instance.exports;
  memory = w.memory;
  IO = (Number(w.__heap_base.value) + 63) & ~63;
  SECRET = IO + REGION;
  // The input region, and room past it for a secret of a few KiB (a longer
  // one grows memory when it comes).
  var needed = SECRET + 4096;
  if (memory.buffer.byteLength < needed) memory.grow(Math.ceil((needed - memory.buffer.byteLength) / 65536));
  secretRoom = memory.buffer.byteLength - SECRET;
  slots = [];
  for (var k = 0; k < 3; k++) {
    slots.push({ at: w.state_addr(k, 0), size: w.state_size(k), view: null, owner: null, scratch: w.state_addr(k, 1) });
  }
  views();
}

// Room for a secret of `size` bytes past the input region.
function secretAt(size) {
  if (size > secretRoom) {
    var pages = Math.ceil((size - secretRoom) / 65536);
    try {
      memory.grow(pages);
    } catch (error) {
      throw moduleError('GenericFailure', 'A secret of ' + size + ' bytes could not be copied');
    }
    secretRoom = memory.buffer.byteLength - SECRET;
    views();
  }
  return SECRET;
}

// ---- inputs -------------------------------------------------------------------

// 1 for a Uint8Array (a Buffer included, of any realm), 0 for a string, -1
// for anything else: the two kinds of input, tested as Node-API tests them.
function inputKind(value) {
  if (typeof value === 'string') return 0;
  return typedArrayName.call(value) === 'Uint8Array' ? 1 : -1;
}

// Encodes as much of `text` as the input region holds, into it: gives the
// UTF-16 units taken, and leaves in `encoded` the bytes written.
var encoded = 0;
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
    if (i === units) {
      encoded = units;
      return units;
    }
  }
  var r = encodeInto.call(encoder, text, region);
  encoded = r.written;
  return r.read;
}

// Feeds the input region, then the rest of `text` in pieces, to `update` of
// the state at `state`; the first piece is in the region already, and `read`
// units of `text` went into it.
function feedRest(update, state, text, read) {
  update(state, IO, encoded);
  while (read < text.length) {
    text = text.slice(read);
    var r = encodeInto.call(encoder, text, region);
    read = r.read;
    update(state, IO, r.written);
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

// ---- seeds --------------------------------------------------------------------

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

function u128() {
  return (words[1] << 64n) | words[0];
}

// ---- one-shot functions -------------------------------------------------------

// Each hashes an input that fits the region in one call, and a longer one as
// a stream in the chunked one-shot state of its kind. The input is checked
// first, then the seed or secret, then the input is copied.
function checkInput(input, order) {
  var type = inputKind(input);
  if (type < 0) throw moduleError('InvalidArg', order);
  return type;
}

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
  var read = encodeStart(input);
  if (read === input.length) return w.h32(IO, encoded, s) >>> 0;
  var scratch = slots[0].scratch;
  w.s32_reset(scratch, s);
  feedRest(w.s32_update, scratch, input, read);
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
    var read = encodeStart(input);
    if (read === input.length) {
      w.h64(IO, encoded, s);
      return words[0];
    }
    w.s64_reset(state, s);
    feedRest(w.s64_update, state, input, read);
  }
  w.s64_digest(state);
  return words[0];
}

// XXH3, 64 or 128 bits (`wide`), with a seed or with a secret of `secretSize`
// bytes already at SECRET.
function xxh3(input, type, wide, seed, secretSize) {
  var state = slots[2].scratch;
  var read = 0;
  var n = 0;
  if (type === 1) {
    n = viewLength.call(input);
    if (n <= REGION && n !== 0) setBytes.call(bytes, input, IO);
  } else {
    read = encodeStart(input);
    n = read === input.length ? encoded : REGION + 1;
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
  else feedRest(w.s3_update, state, input, read);
  if (wide) {
    w.s3_digest128(state);
    return u128();
  }
  w.s3_digest64(state);
  return words[0];
}

function copySecret(secret, size) {
  var at = secretAt(size);
  setBytes.call(bytes, secret, at);
  return size;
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

// ---- hashers ------------------------------------------------------------------

// A hasher's state, attached to its object as a private field, as napi_wrap
// attaches a native one: invisible to the object's own keys, and present on
// an object only once. `tag` is its class.
function Base(object) { return object; }
var Wrap = class extends Base {
  #state;
  constructor(object, state) {
    super(object);
    this.#state = state;
  }
  static has(object) { return #state in object; }
  static get(object) {
    return object !== null && (typeof object === 'object' || typeof object === 'function') && #state in object
      ? object.#state : undefined;
  }
};

// Which class made an object: a class's methods refuse any other receiver
// with V8's TypeError, as the methods of napi_define_class's classes do. An
// object is one class's instance when that class's constructor ran for it
// (with `new`, as a subclass's super(), or for a factory), whatever it holds.
function makeBrand() {
  var Brand = class extends Base {
    #brand;
    static has(object) {
      return object !== null && (typeof object === 'object' || typeof object === 'function') && #brand in object;
    }
  };
  return {
    add: function (object) {
      if (!Brand.has(object)) new Brand(object);
    },
    has: Brand.has,
  };
}

function illegalInvocation() {
  return new TypeError('Illegal invocation');
}

function wrap(object, state, nameForMessages) {
  if (Wrap.has(object)) throw moduleError('InvalidArg', 'Failed to initialize class `' + nameForMessages + '`');
  new Wrap(object, state);
  return object;
}

var TAG_XXH32 = 1;
var TAG_XXH64 = 2;
var TAG_XXH3 = 3;
var TAG_XXH128 = 4;

function State(tag, kind) {
  this.tag = tag;
  this.kind = kind;
  this.home = null; // the state while another hasher has the slot
}

// Puts `state` in the slot of its kind, writing the one there back first,
// and returns the slot's address.
function claim(state) {
  var slot = slots[state.kind];
  var owner = slot.owner;
  if (owner !== state) {
    if (owner !== null) {
      if (owner.home === null) owner.home = new Uint8Array(slot.size);
      setBytes.call(owner.home, slot.view);
    }
    setBytes.call(slot.view, state.home);
    slot.owner = state;
  }
  return slot.at;
}

// The slot for a new state, which is made there at once.
function claimFresh(state) {
  var slot = slots[state.kind];
  var owner = slot.owner;
  if (owner !== null && owner !== state) {
    if (owner.home === null) owner.home = new Uint8Array(slot.size);
    setBytes.call(owner.home, slot.view);
  }
  slot.owner = state;
  return slot.at;
}

function unwrap(object, tag, className) {
  var state = Wrap.get(object);
  if (state === undefined || state.tag !== tag) {
    throw moduleError('InvalidArg', 'Failed to unwrap exclusive reference of `' + className + '` type from napi value');
  }
  return state;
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
  var read = encodeStart(input);
  if (read === input.length) {
    update(at, IO, encoded);
  } else {
    feedRest(update, at, input, read);
    if (settle !== undefined) settle(at);
  }
}

// The class that a factory of an add-on is instantiating on this thread,
// while it does: that add-on's constructors then return at once, leaving the
// object to it. One per add-on, as each native add-on has its own.
var FACTORIES = { xxhash: { klass: null }, xxhash_extra: { klass: null } };

function constructingFromFactory(factory, newTarget) {
  return factory.klass !== null && newTarget === factory.klass;
}

// An instance of the class the factory was called on, made as
// napi_new_instance makes it.
function newFactoryInstance(factory, klass, factoryName) {
  if (typeof klass !== 'function') {
    throw moduleError('InvalidArg', 'Failed to create instance of class `' + factoryName + '`');
  }
  var outer = factory.klass;
  factory.klass = klass;
  try {
    return construct(klass, []);
  } finally {
    factory.klass = outer;
  }
}

function zeroLength(fn) {
  defineProperty(fn, 'length', { value: 0 });
  return fn;
}

// A class as napi_define_class makes it: `constructor`, then the methods on
// a prototype whose `constructor` comes after them, then the static methods
// (neither writable, enumerable nor configurable, and nameless).
function defineClass(klass, methods, statics) {
  zeroLength(klass);
  var prototype = {};
  for (var name in methods) prototype[name] = zeroLength(methods[name]);
  defineProperty(prototype, 'constructor', { value: klass, writable: true, enumerable: false, configurable: true });
  klass.prototype = prototype;
  for (var key in statics) defineProperty(klass, key, { value: zeroLength(statics[key]) });
  return klass;
}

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
function xxh3Class(factory, className, tag, digest) {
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

// The exports of one add-on, new objects on every call, as each environment
// gets its own from the native module; null when this copy of the package
// has no WebAssembly module, which the loader then reports.
function load(name) {
  if (w === null) {
    var file = wasmFile();
    if (file === null) return null;
    start(file);
  }
  if (name === 'xxhash') {
    var xxh3 = {
      xxh64: zeroLength(named('xxh64', function (input, seed) { return xxh3_64(input, seed); })),
      xxh64WithSecret: zeroLength(named('xxh64WithSecret', function (input, secret) { return xxh3_64WithSecret(input, secret); })),
      xxh128: zeroLength(named('xxh128', function (input, seed) { return xxh3_128(input, seed); })),
      xxh128WithSecret: zeroLength(named('xxh128WithSecret', function (input, secret) { return xxh3_128WithSecret(input, secret); })),
      Xxh3: xxh3Class(FACTORIES.xxhash, 'Xxh3', TAG_XXH3, digest3),
    };
    return {
      xxh32: zeroLength(named('xxh32', function (input, seed) { return xxh32(input, seed); })),
      xxh64: zeroLength(named('xxh64', function (input, seed) { return xxh64(input, seed); })),
      xxh3: xxh3,
      Xxh32: seededClass(FACTORIES.xxhash, 'Xxh32', TAG_XXH32, 0, seed32, function (at, s) { w.s32_reset(at, s); },
        function (at, p, n) { w.s32_update(at, p, n); }, digest32),
      Xxh64: seededClass(FACTORIES.xxhash, 'Xxh64', TAG_XXH64, 1, seed64, function (at, s) { w.s64_reset(at, s); },
        function (at, p, n) { w.s64_update(at, p, n); }, digest64),
    };
  }
  // Its encoded one-shot functions are the hashes above, written out; the
  // crypto-style Hasher (copies, saved states) is wasm/hasher.js.
  if (name === 'xxhash_extra') {
    return {
      encoded: require('./encoded.js').encodedFunctions(load('xxhash')),
      Xxh128: xxh3Class(FACTORIES.xxhash_extra, 'Xxh128', TAG_XXH128, digest128),
      Hasher: require('./hasher.js').hasherClass(internal, FACTORIES.xxhash_extra),
    };
  }
  throw new Error('no WebAssembly build of the add-on ' + JSON.stringify(name));
}

function named(name, fn) {
  defineProperty(fn, 'name', { value: name });
  return fn;
}

// What wasm/hasher.js builds its class from. The instance and its views are
// read through getters: they are made on first load, and the views anew
// whenever memory grows.
var internal = {
  get w() { return w; },
  get bytes() { return bytes; },
  get words() { return words; },
  get io() { return IO; },
  SECRET_SIZE: SECRET_SIZE,
  INPUT_STRING_FIRST: INPUT_STRING_FIRST,
  setBytes: setBytes,
  moduleError: moduleError,
  seed32: seed32,
  seed64: seed64,
  uint8ArrayLength: uint8ArrayLength,
  readSecret: readSecret,
  makeBrand: makeBrand,
  illegalInvocation: illegalInvocation,
  wrap: wrap,
  unwrap: unwrap,
  State: State,
  slotOf: function (kind) { return slots[kind]; },
  claim: claim,
  claimFresh: claimFresh,
  feed: feed,
  constructingFromFactory: constructingFromFactory,
  newFactoryInstance: newFactoryInstance,
  defineClass: defineClass,
};

module.exports = { load: load, wasmFile: wasmFile };
