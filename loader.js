'use strict';
// Loads one of the package's add-ons the same way for every entry point.
// Native first: the add-on built from source in build/ (it exists only
// because someone built it, where no prebuilt binary fitted), then the
// prebuilt binary for this platform, CPU and C library. Where neither loads,
// the WebAssembly build of the same code, when the package has it.
// XXHASH_NAPI_BACKEND=native or =wasm forces one, and is then an error, not a
// fallback, when that one cannot load.
const fs = require('node:fs');
const path = require('node:path');
const { binaryProblem } = require('./lib/native-file.js');
const { cLibrary } = require('./lib/c-library.js');

const BACKENDS = ['native', 'wasm'];
const WASM_BACKEND = path.join(__dirname, 'wasm', 'backend.js');
const BUILD_SCRIPT = path.join(__dirname, 'scripts', 'build.js');

const loaded = new Map();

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

function loadError(message, code, cause) {
  const error = new Error(message, cause === undefined ? undefined : { cause });
  error.code = code;
  return error;
}

function prebuiltPlatform() {
  const libc = process.platform === 'linux' && cLibrary() === 'musl' ? '-musl' : '';
  return `${process.platform}-${process.arch}${libc}`;
}

function forcedBackend() {
  const value = process.env.XXHASH_NAPI_BACKEND;
  if (value === undefined || value === '') return null;
  if (!BACKENDS.includes(value)) {
    throw loadError(`XXHASH_NAPI_BACKEND must be ${BACKENDS.map((b) => `'${b}'`).join(' or ')}, got ${JSON.stringify(value)}`,
      'ERR_XXHASH_BACKEND');
  }
  return value;
}

// The native add-on `name`, or an Error saying why it cannot be had here.
function loadNative(name) {
  const candidates = [
    path.join(__dirname, 'build', `${name}.node`),
    path.join(__dirname, 'prebuilds', prebuiltPlatform(), `${name}.node`),
  ];
  const failures = [];
  for (const file of candidates) {
    if (!fs.existsSync(file)) continue;
    const problem = binaryProblem(file);
    if (problem !== null) {
      failures.push({ file, code: problem.kind === 'wrong-cpu' ? 'ERR_XXHASH_WRONG_CPU' : 'ERR_XXHASH_DAMAGED', text: problem.reason });
      continue;
    }
    try {
      const addon = require(file);
      const missing = missingExports(name, addon);
      if (missing.length === 0) return addon;
      failures.push({ file, code: 'ERR_XXHASH_LOAD_FAILED',
        text: `loaded without ${missing.join(', ')}: its initialisation failed, and the runtime did not say why` });
    } catch (error) {
      if (error && error.code === 'ERR_DLOPEN_DISABLED') {
        return loadError('native add-ons are disabled in this process (--no-addons, or the permission model without ' +
          '--allow-addons)', 'ERR_XXHASH_ADDONS_DISABLED', error);
      }
      failures.push({ file, code: 'ERR_XXHASH_LOAD_FAILED', text: error && error.message, cause: error });
    }
  }
  const build = `To build it from source, run \`node ${JSON.stringify(BUILD_SCRIPT)}\`; it says what the build needs.`;
  if (failures.length === 0) {
    return loadError(`no xxhash-napi add-on for ${prebuiltPlatform()}: none of ${candidates.join(', ')} exists. ${build}`,
      'ERR_XXHASH_NOT_BUILT');
  }
  const [first] = failures;
  return loadError(`the xxhash-napi add-on does not load: ${failures.map((f) => `${f.file} ${f.text}`).join('; ')}. ${build}`,
    failures.length === 1 ? first.code : 'ERR_XXHASH_LOAD_FAILED', failures.length === 1 ? first.cause : failures);
}

function loadWasm(name) {
  if (!fs.existsSync(WASM_BACKEND)) return null;
  return require(WASM_BACKEND).load(name);
}

// The exports of add-on `name` ('xxhash' or 'xxhash_extra').
function load(name) {
  const forced = forcedBackend();
  let addon;
  let backend = 'native';
  if (forced === 'wasm') {
    addon = loadWasm(name);
    backend = 'wasm';
    if (addon === null) throw loadError('XXHASH_NAPI_BACKEND is wasm, but this package has no WebAssembly build', 'ERR_XXHASH_NOT_BUILT');
  } else {
    addon = loadNative(name);
    if (addon instanceof Error) {
      const wasm = forced === 'native' ? null : loadWasm(name);
      if (wasm === null) throw addon;
      addon = wasm;
      backend = 'wasm';
    }
  }
  loaded.set(name, backend);
  return addon;
}

// 'native' or 'wasm': what load(name) gave, once it has been called.
function backendOf(name) {
  return loaded.get(name);
}

module.exports = { load, backendOf };
