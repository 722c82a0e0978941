// ES module entry of xxhash-napi/extra: the very functions and class that
// require('xxhash-napi/extra') gives.
import { createRequire } from 'node:module';

const extra = createRequire(import.meta.url)('./extra.js');

export default extra;
export const { Xxh128, toHex, toBuffer, hashFile, hashFileSync, hashStream, hashBlob, hashFiles } = extra;
export const { createHash, XxHash, Xxh32Hash, Xxh64Hash, Xxh3Hash, Xxh128Hash, restore, hash, backend } = extra;
