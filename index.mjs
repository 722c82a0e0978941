// ES module entry: the very functions and classes that require() gives.
import { createRequire } from 'node:module';

const addon = createRequire(import.meta.url)('./index.js');

export default addon;
export const { xxh32, xxh64, xxh3, Xxh32, Xxh64 } = addon;
