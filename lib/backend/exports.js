'use strict';
// The primitives the API layer (lib/) takes from each add-on, checked once at
// load whichever backend gives them: an add-on that lacks one (one built
// from an older tree, or, under Deno, one whose initialisation failed, which
// require() does not report) is refused there, by name, never met later as a
// TypeError deep in lib/.

const SETS = {
  xxhash: ['xxh32', 'xxh64', 'xxh3.xxh64', 'xxh3.xxh64WithSecret', 'xxh3.xxh128', 'xxh3.xxh128WithSecret', 'xxh3.Xxh3',
    'Xxh32', 'Xxh64'],
  xxhash_extra: ['encoded.xxh32', 'encoded.xxh64', 'encoded.xxh3', 'encoded.xxh3WithSecret', 'encoded.xxh128',
    'encoded.xxh128WithSecret', 'Xxh128', 'Hasher', 'Hasher.withSeed', 'Hasher.withSecret', 'Hasher.copy', 'Hasher.restore'],
};
// The file batches on libuv's pool: the native extra add-on's on POSIX; on
// Windows, and on the WebAssembly backend, lib/ reads files through fs.
const NATIVE_BATCHES = ['hashFileBatch', 'fileBuffers'];

// What add-on `name` from `backend` ('native' or 'wasm') must hold.
function requiredExports(name, backend, platform = process.platform) {
  const set = SETS[name] || [];
  if (name === 'xxhash_extra' && backend === 'native' && platform !== 'win32') return [...set, ...NATIVE_BATCHES];
  return set;
}

const at = (object, dotted) => dotted.split('.').reduce((o, key) => (o == null ? undefined : o[key]), object);

// The dotted names of what `addon` lacks (each a function or a class).
function missingExports(name, backend, addon) {
  return requiredExports(name, backend).filter((dotted) => typeof at(addon, dotted) !== 'function');
}

module.exports = { missingExports, requiredExports };
