// The main add-on's exports in the web build: always the WebAssembly
// backend's. The entry imported first has provided the module.
import { load } from '../gen/wasm/backend.mjs';

export const addon = load('xxhash');
if (addon === null) throw new Error('xxhash-napi: no WebAssembly module was provided; import the package through its entry');

export const { xxh32, xxh64, xxh3, Xxh32, Xxh64 } = addon;
