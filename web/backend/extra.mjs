// The extra add-on's primitives in the web build: the WebAssembly backend's,
// on the whole module, with no file batches (there is no file system to read).
import { loadExtra } from '../gen/wasm/extra-addon.mjs';
import { onWholeModule } from './whole.mjs';

onWholeModule();
export const addon = loadExtra();
export const batches = false;
export const backend = 'wasm';
