// Provides the whole module precompiled, as workerd (and Cloudflare Workers)
// import a .wasm file: they refuse to compile one from bytes at run time.
// Imported first by the workerd entries, so that it is there before any use.
import { provide } from '../platform/wasm-source.mjs';
import module from '../gen/xxhash.wasm';

provide(() => module, { precompiled: true });
