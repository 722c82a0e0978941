// Where the WebAssembly backend's module comes from in the web build: the
// entry a runtime imports provides it (web/inline.mjs from bytes inlined in
// the bundle, web/workerd/wasm.mjs precompiled), before the backend first
// loads.

let source = null;

// `make()` gives the WebAssembly.Module, when first needed.
export function provide(make) {
  source = make;
}

// The compiled module, or null when no entry has provided one.
export function wasmModule() {
  return source === null ? null : source();
}

// No file: the module is in the bundle.
export function wasmFile() {
  return null;
}
