// The WebAssembly backend's Hasher: the extra add-on's crypto-style hasher
// class (any of the four algorithms, copies, saved states), with the native
// class's interface, errors and order of checks (src/hashers/hasher.cc).
// The saved-state bytes are made and checked in C (src/wasm/saved_state_wasm.c),
// so that they are the native add-on's, byte for byte; the refusals come back
// as numbers, and their messages are here, as saved_state.cc words them.
//
// Sloppy mode, as wasm/backend.js, and for the same reason: the native
// module's functions are sloppy-mode functions to JavaScript.

var TAG_HASHER = 5;
var NAMES = [undefined, 'xxh32', 'xxh64', 'xxh3', 'xxh128'];
// Where a secret waits in the input region, past the largest saved state.
var SECRET_OFFSET = 512;

var REFUSALS = [
  undefined,
  function () { return 'not a saved hasher state (too short, or no xxhS mark at its start)'; },
  function (n) { return 'its format is version ' + n[0] + '; this version of xxhash-napi reads version ' + n[1]; },
  function (n) { return 'unknown algorithm number ' + n[0]; },
  function (n, size, algorithm) {
    return 'an ' + NAMES[algorithm] + ' state is ' + n[0] + ' bytes, got ' + size + ' (truncated or extended)';
  },
  'its checksum does not match (the bytes were changed)',
  'unknown mode',
  'only XXH3 states are made with a secret',
  "XXH32's large-input flag is neither 0 nor 1",
  "XXH32's buffered size does not follow from its length",
  "XXH32's large-input flag is off past 16 bytes",
  "XXH32's lanes are not a seed's before the first stripe",
  "XXH32's buffer holds bytes past its buffered size",
  "XXH64's padding is not zero",
  "XXH64's buffered size does not follow from its length",
  "XXH64's lanes are not a seed's before the first stripe",
  "XXH64's buffer holds bytes past its buffered size",
  "XXH3's padding is not zero",
  "XXH3's buffered size is past its buffer",
  "XXH3's buffered size is not its length, below 256 bytes",
  "XXH3's accumulators are not the initial ones before the first stripe",
  'XXH3 buffers at least a byte past 256 bytes',
  "XXH3's length less its buffered bytes is not whole stripes",
  "XXH3's buffer holds bytes that the stream cannot read",
];

// The platform's allocator (Buffer's under Node), taken before any user code
// can change it.
var allocUnsafe = require('../lib/platform/bytes.js').newBytes;
var defineProperty = Object.defineProperty;

function hasherClass(x, factory) {
  var w = x.w;
  var moduleError = x.moduleError;
  var setBytes = x.setBytes;
  var claim = x.claim;
  var unwrap = x.unwrap;
  var feed = x.feed;
  var INPUT_ORDER = x.INPUT_STRING_FIRST;
  var RESULT = w.result_addr(); // where a digest's canonical bytes are left
  var SAVED_MAX = w.saved_max();
  var UPDATES = [w.s32_update, w.s64_update, w.s3_update];

  // Numbers as napi_get_value_uint32 reads them (ToUint32).
  function readAlgorithm(value, xxh3Only) {
    if (typeof value !== 'number') throw moduleError('NumberExpected', 'Algorithm must be a number');
    var number = value >>> 0;
    if (number < 1 || number > 4 || (xxh3Only && number < 3)) {
      throw moduleError('InvalidArg', 'Unknown algorithm number ' + number);
    }
    return number;
  }

  function refused(message) {
    return moduleError('InvalidArg', 'Saved state refused: ' + message);
  }

  // The message of refusal `code` of a state of `size` bytes.
  function refusal(code, size, algorithm) {
    var text = REFUSALS[code];
    if (typeof text === 'function') {
      var words = x.words;
      text = text([Number(words[0]), Number(words[1])], size, algorithm);
    }
    return refused(text);
  }

  function newState(algorithm) {
    var state = new x.State(TAG_HASHER, algorithm === 1 ? 0 : algorithm === 2 ? 1 : 2);
    state.algorithm = algorithm;
    state.update = UPDATES[state.kind];
    // An XXH3 input fed in pieces is settled to the state one call leaves.
    state.settle = state.kind === 2 ? w.s3_settle : undefined;
    return state;
  }

  // A new Buffer of the `size` bytes at `at` in wasm memory.
  function bufferOf(at, size) {
    var out = allocUnsafe(size);
    var memory = x.bytes;
    for (var i = 0; i < size; i++) out[i] = memory[at + i];
    return out;
  }

  function copySecret(secret) {
    var copy = new Uint8Array(x.SECRET_SIZE);
    setBytes.call(copy, secret);
    return copy;
  }

  var brand = x.makeBrand();
  var klass = function () {
    if (new.target !== undefined) brand.add(this);
    if (!x.constructingFromFactory(factory, new.target)) throw new Error('Class contains no `constructor`, can not new it!');
  };
  defineProperty(klass, 'name', { value: 'Hasher' });

  var methods = {
    digest: function () {
      if (!brand.has(this)) throw x.illegalInvocation();
      var state = unwrap(this, TAG_HASHER, 'Hasher');
      return bufferOf(RESULT, w.hasher_digest(state.algorithm, claim(state)));
    },
    save: function () {
      if (!brand.has(this)) throw x.illegalInvocation();
      var state = unwrap(this, TAG_HASHER, 'Hasher');
      var io = x.io;
      return bufferOf(io, w.state_save(state.algorithm, claim(state), io));
    },
    update: function (input) {
      if (!brand.has(this)) throw x.illegalInvocation();
      var state = unwrap(this, TAG_HASHER, 'Hasher');
      feed(state.update, claim(state), input, INPUT_ORDER, state.settle);
      return this;
    },
  };

  // Nameless, as napi_define_class makes static methods. Each reads and
  // copies its arguments before the instance is made: its constructor may
  // run JavaScript that changes them, or that uses the working slots.
  var statics = {
    copy: (0, function (hasher) {
      var source = unwrap(hasher, TAG_HASHER, 'Hasher');
      var slot = x.slotOf(source.kind);
      var snapshot = new Uint8Array(slot.size);
      setBytes.call(snapshot, slot.owner === source ? slot.view : source.home);
      var instance = x.newFactoryInstance(factory, this, 'copy');
      var state = newState(source.algorithm);
      x.wrap(instance, state, 'copy');
      // Every state of a kind is used at the one slot address, so pointers
      // into itself (an own secret's) stay right in a copy.
      state.home = snapshot;
      return instance;
    }),
    restore: (0, function (saved, secret) {
      var size = x.uint8ArrayLength(saved);
      if (size > SAVED_MAX) {
        throw refused(size + ' bytes is longer than any state (' + SAVED_MAX + ')');
      }
      var copy = new Uint8Array(size);
      setBytes.call(copy, saved);
      var io = x.io;
      setBytes.call(x.bytes, copy, io);
      var code = w.state_check(io, size);
      if (code !== 0) throw refusal(code, size, copy[5]);
      var algorithm = w.state_algorithm();
      var withSecret = w.state_with_secret() === 1;
      var given = secret !== undefined && secret !== null;
      var key = null;
      if (withSecret) {
        if (!given) throw refused('it was made with a secret; pass that secret');
        x.readSecret(secret, true);
        key = copySecret(secret);
        setBytes.call(x.bytes, key, io + SECRET_OFFSET);
        if (w.state_secret_matches(io + SECRET_OFFSET) !== 1) {
          throw refused('the secret given is not the one the state was made with');
        }
      } else if (given) {
        throw refused('it was made with a seed, so it takes no secret');
      }
      var instance = x.newFactoryInstance(factory, this, 'restore');
      var state = newState(algorithm);
      x.wrap(instance, state, 'restore');
      var at = x.claimFresh(state);
      // The constructor may have used the input region, or grown memory.
      setBytes.call(x.bytes, copy, io);
      if (key !== null) setBytes.call(x.bytes, key, io + SECRET_OFFSET);
      w.state_restore(io, size, io + SECRET_OFFSET, at);
      return instance;
    }),
    withSecret: (0, function (number, secret) {
      var algorithm = readAlgorithm(number, true);
      x.readSecret(secret, true);
      var key = copySecret(secret);
      var instance = x.newFactoryInstance(factory, this, 'withSecret');
      var state = newState(algorithm);
      x.wrap(instance, state, 'withSecret');
      var at = x.claimFresh(state);
      setBytes.call(x.bytes, key, x.io);
      w.s3_reset_own_secret(at, x.io);
      return instance;
    }),
    withSeed: (0, function (number, seed) {
      var algorithm = readAlgorithm(number, false);
      var s = algorithm === 1 ? x.seed32(seed) : x.seed64(seed);
      var instance = x.newFactoryInstance(factory, this, 'withSeed');
      var state = newState(algorithm);
      x.wrap(instance, state, 'withSeed');
      var at = x.claimFresh(state);
      if (algorithm === 1) w.s32_reset(at, s);
      else if (algorithm === 2) w.s64_reset(at, s);
      else w.s3_reset_seed(at, s);
      return instance;
    }),
  };
  return x.defineClass(klass, methods, statics);
}

module.exports = { hasherClass: hasherClass };
