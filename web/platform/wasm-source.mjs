// Where the WebAssembly backend's module comes from in the web build. The
// modules that need one provide it when imported: the whole module's
// inlined bytes (web/inline.mjs, imported by web/backend/main.mjs) and a
// small module of XXH32 and XXH64 alone (web/light.mjs, imported by
// web/backend/oneshot.mjs), so that an app that uses only those two does not
// carry the whole module. workerd, which refuses to compile WebAssembly at
// run time, has both provided precompiled by its entries
// (web/workerd/wasm.mjs, web/workerd/light.mjs), first. The best module
// provided is the one compiled, when first needed: the whole one over the
// small one, a precompiled one over bytes.

const provided = [];

// `make()` gives the WebAssembly.Module; `light` for the small module,
// `precompiled` for one that needs no compiling.
export function provide(make, { light = false, precompiled = false } = {}) {
  provided.push({ make, rank: (light ? 0 : 2) + (precompiled ? 1 : 0) });
}

// What a use of the backend throws when no module was provided: the
// package's files imported some other way than through an entry.
export const noModule = () => new Error('xxhash-napi: no WebAssembly module was provided; import the package through its entry');

// The compiled module, or null when none has been provided.
export function wasmModule() {
  let best = null;
  for (const p of provided) if (best === null || p.rank > best.rank) best = p;
  return best === null ? null : best.make();
}
