'use strict';
// The WebAssembly backend (wasm/backend.js and its module), loaded with the
// loader's own errors: whatever the backend or WebAssembly throws is wrapped
// with a code and the module's path, and an incomplete set of exports is
// refused as a native add-on's would be.
const fs = require('node:fs');
const path = require('node:path');
const { loadError } = require('./load-error.js');
const { missingExports } = require('./exports.js');

const ROOT = path.join(__dirname, '..', '..');
const BACKEND = path.join(ROOT, 'wasm', 'backend.js');

let backend = null;
let failure = null; // the first failure, given again: the module is not compiled twice to fail twice

function wrapped(error, file) {
  const where = file || BACKEND;
  if (error instanceof WebAssembly.CompileError) {
    return loadError(`the WebAssembly module ${where} is damaged: ${error.message}`, 'ERR_XXHASH_DAMAGED', { cause: error, path: where });
  }
  const why = error && error.code === 'EISDIR' ? 'is a directory, not a file' : `does not load: ${error && error.message}`;
  return loadError(`the WebAssembly backend ${where} ${why}`, error && error.code === 'EISDIR' ? 'ERR_XXHASH_DAMAGED' : 'ERR_XXHASH_LOAD_FAILED',
    { cause: error, path: where });
}

// The exports of add-on `name` from the WebAssembly backend, or null where
// this copy of the package has none; throws a loader error when it is there
// but does not load.
function loadWasm(name) {
  if (failure !== null) throw failure;
  if (!fs.existsSync(BACKEND)) return null;
  let file = null;
  let addon;
  try {
    backend = backend || require(BACKEND);
    // The module it would load, which it names itself.
    file = backend.wasmFile();
    if (file === null) return null;
    addon = backend.load(name);
  } catch (error) {
    failure = wrapped(error, file);
    throw failure;
  }
  if (addon === null) return null;
  const missing = missingExports(name, 'wasm', addon);
  if (missing.length > 0) {
    throw loadError(`the WebAssembly backend (${file}) has no ${missing.join(', ')} among its ${name} exports`,
      'ERR_XXHASH_LOAD_FAILED', { path: file });
  }
  return addon;
}

module.exports = { loadWasm };
