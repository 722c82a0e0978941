// Deno runs wasm-runtime.js through this: a CommonJS script, required.
import { createRequire } from 'node:module';

createRequire(import.meta.url)('./wasm-runtime.js');
