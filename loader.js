'use strict';
// Loads one of the package's native add-ons, the same way for every entry
// point: the prebuilt binary for this platform first (the package ships them
// for glibc Linux on x86-64 and on arm64), then the one built from source when
// the package was installed. A prebuilt binary that cannot load here (another
// C library, too old a glibc) gives way to the source build.
const fs = require('node:fs');
const path = require('node:path');

// What each add-on's exports hold. Under Deno a failed initialisation does
// not throw: require() gives what was built before the failure (or
// undefined), which must not pass for the add-on.
const EXPORTS = {
  xxhash: ['xxh32', 'xxh64', 'xxh3.xxh64', 'xxh3.xxh64WithSecret', 'xxh3.xxh128', 'xxh3.xxh128WithSecret', 'xxh3.Xxh3',
    'Xxh32', 'Xxh64'],
  xxhash_extra: ['Xxh128'],
};

function missingExports(name, addon) {
  return (EXPORTS[name] || []).filter((dotted) => {
    const value = dotted.split('.').reduce((object, key) => (object == null ? undefined : object[key]), addon);
    return typeof value !== 'function';
  });
}

function load(name) {
  const candidates = [
    path.join(__dirname, 'prebuilds', `${process.platform}-${process.arch}`, `${name}.node`),
    path.join(__dirname, 'build', `${name}.node`),
  ];
  const failures = [];
  for (const file of candidates) {
    if (!fs.existsSync(file)) continue;
    try {
      const addon = require(file);
      const missing = missingExports(name, addon);
      if (missing.length === 0) return addon;
      failures.push(`${file}: loaded without ${missing.join(', ')}: its initialisation failed, and the runtime did not say why`);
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
