// The WebAssembly backend's instance of the module: one per thread, made on
// first use; its memory, the views of it, and the slots where hashers'
// states are worked on.
//
// A hasher's state lives in JavaScript memory (a Uint8Array of its own),
// collected with the hasher; wasm memory holds one working copy per kind of
// state, that of the hasher used last, written back to its owner only when
// another hasher of that kind needs the place. Nothing in wasm memory belongs
// to a hasher, so nothing needs freeing when one is collected.
//
// Sloppy mode, as all of wasm/ (wasm/backend.js says why).

var setBytes = require('./intrinsics.js').setBytes;

// Bytes of input per call into wasm; a longer input goes in pieces this big.
var REGION = 64 * 1024;

var memory = null;
var words = null; // the results, as unsigned 64-bit words
var slots = null; // per kind of state: { at, size, view, owner, scratch }
var secretRoom = 0; // bytes of memory past the input region

// The instance and its views, the same object throughout, its fields set
// anew whenever memory grows.
var current = {
  w: null, // the instance's exports
  bytes: null, // all of memory
  words: null,
  region: null, // the input region, for encodeInto
  io: 0, // the input region's address
  secret: 0, // past it: a secret
  slots: null,
};

// Each file that works on memory keeps the instance and its views in
// variables of its own, the quickest to read on a hot path: `set(current)`
// sets them, now if the instance is made, and whenever the views change.
var readers = [];
function onViews(set) {
  readers.push(set);
  if (current.w !== null) set(current);
}

function views() {
  var buffer = memory.buffer;
  current.bytes = new Uint8Array(buffer);
  current.words = words = new BigUint64Array(buffer, current.w.result_addr(), 2);
  current.region = new Uint8Array(buffer, current.io, REGION);
  if (slots) for (var k = 0; k < slots.length; k++) slots[k].view = new Uint8Array(buffer, slots[k].at, slots[k].size);
  for (var i = 0; i < readers.length; i++) readers[i](current);
}

function started() {
  return current.w !== null;
}

// Instantiates `module` (a WebAssembly.Module) as this thread's instance, in
// place of any before it (the web build starts again on its whole module
// when XXH32 and XXH64 alone ran on a smaller one until then).
function start(module) {
  var instance = new WebAssembly.Instance(module, {});
  var w = instance.exports;
  memory = w.memory;
  var IO = (Number(w.__heap_base.value) + 63) & ~63;
  var SECRET = IO + REGION;
  // The input region, and room past it for a secret of a few KiB (a longer
  // one grows memory when it comes).
  var needed = SECRET + 4096;
  if (memory.buffer.byteLength < needed) memory.grow(Math.ceil((needed - memory.buffer.byteLength) / 65536));
  secretRoom = memory.buffer.byteLength - SECRET;
  slots = [];
  // A module of XXH32 and XXH64 alone (the web build's smallest) has no
  // XXH3 state.
  for (var k = 0; k < (w.s3_update ? 3 : 2); k++) {
    slots.push({ at: w.state_addr(k, 0), size: w.state_size(k), view: null, owner: null, scratch: w.state_addr(k, 1) });
  }
  current.io = IO;
  current.secret = SECRET;
  current.slots = slots;
  current.w = w;
  views();
}

// Room for `size` bytes past the input region, memory grown for them if
// need be; false when it cannot grow.
function makeSecretRoom(size) {
  if (size > secretRoom) {
    try {
      memory.grow(Math.ceil((size - secretRoom) / 65536));
    } catch (error) {
      return false;
    }
    secretRoom = memory.buffer.byteLength - current.secret;
    views();
  }
  return true;
}

// The 128-bit result.
function u128() {
  return (words[1] << 64n) | words[0];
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

module.exports = {
  REGION: REGION,
  current: current,
  onViews: onViews,
  started: started,
  start: start,
  makeSecretRoom: makeSecretRoom,
  u128: u128,
  claim: claim,
  claimFresh: claimFresh,
};
