// Provides the whole WebAssembly module from its bytes, inlined in the
// bundle and compiled synchronously on first use: no fetch, no await.
import { provide } from './platform/wasm-source.mjs';
import { bytesOfBase64 } from './platform/base64.mjs';
import BASE64 from './gen/xxhash-wasm.mjs';

provide(() => new WebAssembly.Module(bytesOfBase64(BASE64)));
