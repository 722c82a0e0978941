// Provides the small module of XXH32 and XXH64 alone, from its inlined bytes.
import { provide } from './platform/wasm-source.mjs';
import { bytesOfBase64 } from './platform/base64.mjs';
import BASE64 from './gen/xxhash-light-wasm.mjs';

provide(() => new WebAssembly.Module(bytesOfBase64(BASE64)), { light: true });
