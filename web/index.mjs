// xxhash-napi for browsers and bundlers: the exports of require('xxhash-napi'),
// on the WebAssembly backend, loaded synchronously.
import './inline.mjs';
import { addon } from './backend/main.mjs';

export { xxh32, xxh64, xxh3, Xxh32, Xxh64 } from './backend/main.mjs';
export default addon;
