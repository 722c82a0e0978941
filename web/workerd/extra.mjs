// xxhash-napi/extra for workerd, with the whole module provided precompiled first.
import './wasm.mjs';

export * from '../gen/extra.mjs';
export { default } from '../gen/extra.mjs';
