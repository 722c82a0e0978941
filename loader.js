'use strict';
// Loads one of the package's native add-ons, the same way for every entry
// point: the prebuilt binary for this platform first (the package ships them
// for glibc Linux on x86-64 and on arm64), then the one built from source when
// the package was installed. A prebuilt binary that cannot load here (another
// C library, too old a glibc) gives way to the source build.
const fs = require('node:fs');
const path = require('node:path');

function load(name) {
  // Forced: the WebAssembly build of the same code (wasm/backend.js).
  if (process.env.XXHASH_NAPI_BACKEND === 'wasm') return require('./wasm/backend.js').load(name);
  const candidates = [
    path.join(__dirname, 'prebuilds', `${process.platform}-${process.arch}`, `${name}.node`),
    path.join(__dirname, 'build', `${name}.node`),
  ];
  const failures = [];
  for (const file of candidates) {
    if (!fs.existsSync(file)) continue;
    try {
      return require(file);
    } catch (error) {
      failures.push(`${file}: ${error.message}`);
    }
  }
  const rebuild = 'Run `npm rebuild xxhash-napi` in your project to build it from source; it says what the build needs.';
  if (failures.length === 0) {
    throw new Error(`xxhash add-on not built: none of ${candidates.join(', ')} exists. ${rebuild}`);
  }
  throw new Error(`xxhash add-on failed to load: ${failures.join('; ')}. ${rebuild}`);
}

module.exports = { load };
