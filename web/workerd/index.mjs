// xxhash-napi for workerd: the browser entry's exports, with its modules
// provided precompiled first (the bundle carries their bytes too, unused).
import './wasm.mjs';
import './light.mjs';
import { xxh32, xxh64 } from '../backend/oneshot.mjs';
import { xxh3, Xxh32, Xxh64 } from '../backend/main.mjs';

export { xxh32, xxh64, xxh3, Xxh32, Xxh64 };
export default { xxh32, xxh64, xxh3, Xxh32, Xxh64 };
