// xxhash-napi/extra for workerd, with the module imported precompiled.
import './wasm.mjs';

export * from '../gen/extra.mjs';
export { default } from '../gen/extra.mjs';
