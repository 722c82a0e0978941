// What Node-API does for the native module's classes, made in JavaScript for
// the WebAssembly backend's: a native state attached to an object
// (napi_wrap, napi_unwrap), the class's brand that its methods check, an
// instance made for a factory (napi_new_instance), and the class itself as
// napi_define_class shapes it.
//
// Sloppy mode, as all of wasm/ (wasm/backend.js says why): the functions made
// here are the ones users see.

var construct = require('./intrinsics.js').construct;
var defineProperty = require('./intrinsics.js').defineProperty;
var moduleError = require('./inputs.js').moduleError;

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
      // The comparison keeps the construction: a bundler that takes it for
      // a pure one (rollup does) would drop it, leaving the object bare.
      if (!Brand.has(object) && new Brand(object) !== object) throw new TypeError('Illegal invocation');
    },
    has: Brand.has,
  };
}

function illegalInvocation() {
  return new TypeError('Illegal invocation');
}

// A hasher's state: its class's tag, its kind of wasm state (the slot it is
// worked on in), and its bytes while another hasher has the slot.
function State(tag, kind) {
  this.tag = tag;
  this.kind = kind;
  this.home = null; // the state while another hasher has the slot
}

function wrap(object, state, nameForMessages) {
  if (Wrap.has(object)) throw moduleError('InvalidArg', 'Failed to initialize class `' + nameForMessages + '`');
  // Kept by its comparison, as a brand's (makeBrand says why).
  if (new Wrap(object, state) !== object) throw moduleError('InvalidArg', 'Failed to initialize class `' + nameForMessages + '`');
  return object;
}

function unwrap(object, tag, className) {
  var state = Wrap.get(object);
  if (state === undefined || state.tag !== tag) {
    throw moduleError('InvalidArg', 'Failed to unwrap exclusive reference of `' + className + '` type from napi value');
  }
  return state;
}

// A factory (an add-on's), while it instantiates a class on this thread:
// `factory.klass` is that class, whose constructor then returns at once,
// leaving the object to the factory.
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

function named(name, fn) {
  defineProperty(fn, 'name', { value: name });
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

module.exports = {
  makeBrand: makeBrand,
  illegalInvocation: illegalInvocation,
  State: State,
  wrap: wrap,
  unwrap: unwrap,
  constructingFromFactory: constructingFromFactory,
  newFactoryInstance: newFactoryInstance,
  zeroLength: zeroLength,
  named: named,
  defineClass: defineClass,
};
