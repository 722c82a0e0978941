// xxhash-napi for browsers and bundlers: the exports of require('xxhash-napi'),
// on the WebAssembly backend, loaded synchronously. XXH32 and XXH64 are
// functions of their own, so that an app that uses only them is small.
import { xxh32, xxh64 } from './backend/oneshot.mjs';
import { xxh3, Xxh32, Xxh64 } from './backend/main.mjs';

export { xxh32, xxh64, xxh3, Xxh32, Xxh64 };
export default { xxh32, xxh64, xxh3, Xxh32, Xxh64 };
