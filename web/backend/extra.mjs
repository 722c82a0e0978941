// The extra add-on's primitives in the web build: the WebAssembly backend's,
// with no file batches (there is no file system to read).
import { loadExtra } from '../gen/wasm/extra-addon.mjs';

export const addon = loadExtra();
export const batches = false;
export const backend = 'wasm';
