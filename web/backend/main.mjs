// The main add-on's exports in the web build: always the WebAssembly
// backend's, on the whole module.
import { loadMain } from '../gen/wasm/main-addon.mjs';
import { noModule } from '../platform/wasm-source.mjs';
import { onWholeModule } from './whole.mjs';

onWholeModule();
export const addon = loadMain();
if (addon === null) throw noModule();

export const { xxh32, xxh64, xxh3, Xxh32, Xxh64 } = addon;
