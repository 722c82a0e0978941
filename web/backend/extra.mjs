// The extra add-on's primitives in the web build: the WebAssembly backend's,
// with no file batches (there is no file system to read).
import { load } from '../gen/wasm/backend.mjs';
import './main.mjs';

export const addon = load('xxhash_extra');
export const batches = false;
export const backend = 'wasm';
