// xxhash-napi/extra for browsers and bundlers: the exports of
// require('xxhash-napi/extra'), on the WebAssembly backend.
export * from './gen/extra.mjs';
export { default } from './gen/extra.mjs';
