// xxhash-napi for workerd: the browser entry's exports, with the module
// imported precompiled.
import './wasm.mjs';
import { addon } from '../backend/main.mjs';

export { xxh32, xxh64, xxh3, Xxh32, Xxh64 } from '../backend/main.mjs';
export default addon;
