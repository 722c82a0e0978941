// Provides the WebAssembly module precompiled, as workerd (and Cloudflare
// Workers) import a .wasm file: they refuse to compile one from bytes at run
// time. Imported first by the workerd entries.
import { provide } from '../platform/wasm-source.mjs';
import module from '../gen/xxhash.wasm';

provide(() => module);
