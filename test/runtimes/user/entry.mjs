// A user's module in a project that depends on xxhash-napi: the package by
// its name, through require() (createRequire, as ES module code needs under
// Deno) and through import.
import { createRequire } from 'node:module';
import * as esm from 'xxhash-napi';
import * as esmExtra from 'xxhash-napi/extra';

const require = createRequire(import.meta.url);

export const m = require('xxhash-napi');
export const x = require('xxhash-napi/extra');
export { esm, esmExtra };
