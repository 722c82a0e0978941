// Provides the small module of XXH32 and XXH64 alone, precompiled.
import { provide } from '../platform/wasm-source.mjs';
import module from '../gen/xxhash-light.wasm';

provide(() => module, { light: true, precompiled: true });
