// XXH32 and XXH64 of the web build's main entry, as functions of their own:
// a bundle of an app that uses only these two leaves out the rest of the
// backend and runs them on the small module. The instance is made on the
// first call, from the best module provided.
import '../light.mjs';
import * as instance from '../gen/wasm/instance.mjs';
import { xxh32 as hash32, xxh64 as hash64 } from '../gen/wasm/oneshot.mjs';
import { named, zeroLength } from '../gen/wasm/napi-class.mjs';
import { noModule, wasmModule } from '../platform/wasm-source.mjs';

function start() {
  const module = wasmModule();
  if (module === null) throw noModule();
  instance.start(module);
}

export const xxh32 = zeroLength(named('xxh32', function (input, seed) {
  if (!instance.started()) start();
  return hash32(input, seed);
}));

export const xxh64 = zeroLength(named('xxh64', function (input, seed) {
  if (!instance.started()) start();
  return hash64(input, seed);
}));
