'use strict';
// Which backend runs each of the package's add-ons ('xxhash', what
// require('xxhash-napi') gives, and 'xxhash_extra', under xxhash-napi/extra),
// and loading it, once per thread.
//
// Native first: the add-on built from source in build/ (it exists only
// because someone built it, where no prebuilt binary fitted), then the
// prebuilt binary for this platform, CPU and C library. Nothing reaches the
// system's loader unchecked: a file's headers must be for this CPU, OS and C
// library; a build/ add-on must carry this package's version stamp
// (ERR_XXHASH_STALE otherwise); a prebuilt one must match the size and
// XXH3-128 of prebuilds/<platform>/checksums.json (ERR_XXHASH_DAMAGED
// otherwise, with the expected and the found value). Once loaded, an add-on
// must hold every primitive the API layer uses (ERR_XXHASH_LOAD_FAILED,
// naming what it lacks). Where no native add-on loads, the WebAssembly build
// of the same code runs, with the same exports.
//
// That fallback is silent only where it is expected: no native binary is
// shipped or built for this platform (ERR_XXHASH_NOT_BUILT; not so for the
// extra add-on missing beside a native main one), or native add-ons are
// disabled (--no-addons, the permission model without --allow-addons, Deno
// without --allow-ffi: ERR_XXHASH_ADDONS_DISABLED).
// Where a native binary is there but fails (damaged, for another CPU or C
// library, stale, refused by the system's loader, lacking exports), the
// module still loads, but emits one warning per thread, whichever add-on met
// it first: process.emitWarning(message, { code }), the code being the
// loader error's and the message naming each file and what is wrong with it.
// The same warning is given when a later candidate loads after an earlier
// one failed (a stale build/ add-on before a good prebuilt one).
// XXHASH_NAPI_BACKEND=native makes a native add-on that does not load an
// error, thrown, with that code; XXHASH_NAPI_BACKEND=wasm runs the
// WebAssembly build, silently.
//
// Both add-ons come from one backend where they can: once the main add-on is
// the WebAssembly one, so is the extra one. Where the main one is native and
// only the extra one fails, the extra one comes from WebAssembly, with the
// warning; lib/backend/extra.js then says 'mixed'.
//
// Every error names its file (`path`). When the WebAssembly fallback fails
// too, the error thrown is the native one, its message naming both, with the
// WebAssembly error as its `cause`.
const fs = require('node:fs');
const path = require('node:path');
const { binaryProblem } = require('./native-file.js');
const { cLibrary } = require('./c-library.js');
const { checksumProblem } = require('./checksums.js');
const { stampProblem } = require('./stamp.js');
const { missingExports } = require('./exports.js');
const { loadWasm } = require('./wasm.js');
const { loadError } = require('./load-error.js');

const ROOT = path.join(__dirname, '..', '..');
const BACKENDS = ['native', 'wasm'];
const BUILD_SCRIPT = path.join(ROOT, 'scripts', 'build.js');
const BUILD_ADVICE = `To build it from source, run \`node ${JSON.stringify(BUILD_SCRIPT)}\`; it says what the build needs.`;
const SILENT = ['ERR_XXHASH_NOT_BUILT', 'ERR_XXHASH_ADDONS_DISABLED'];
const CODES = { damaged: 'ERR_XXHASH_DAMAGED', 'wrong-cpu': 'ERR_XXHASH_WRONG_CPU', 'wrong-platform': 'ERR_XXHASH_WRONG_PLATFORM' };

const loaded = new Map();
let warned = false;

function libc() {
  return process.platform === 'linux' ? cLibrary() : null;
}

function prebuiltPlatform() {
  return `${process.platform}-${process.arch}${libc() === 'musl' ? '-musl' : ''}`;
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

// Native add-ons refused by the runtime itself: Node's --no-addons and
// permission model, and Deno without --allow-ffi (NotCapable; Deno 1 said
// PermissionDenied).
function disabledBy(error) {
  if (!error) return false;
  if (error.code === 'ERR_DLOPEN_DISABLED') return true;
  return typeof globalThis.Deno === 'object' && (error.name === 'NotCapable' || error.name === 'PermissionDenied');
}

// Why `file` must not be handed to the system's loader, as a failure, or null.
function fileFailure(file, prebuilt) {
  const problem = binaryProblem(file, { libc: libc() });
  if (problem !== null) return { file, code: CODES[problem.kind], text: problem.reason };
  if (prebuilt) {
    const bad = checksumProblem(file);
    if (bad !== null) {
      const { reason, ...more } = bad;
      return { file, code: 'ERR_XXHASH_DAMAGED', text: reason, more };
    }
    return null;
  }
  const stale = stampProblem(file);
  return stale === null ? null : { file, code: 'ERR_XXHASH_STALE', text: stale };
}

// Add-on `name` from the first native candidate that loads, and the
// failures of those before it (or of all): { addon, file, failures,
// disabled }, `disabled` being the error of a runtime that loads none.
function loadNative(name) {
  const candidates = [
    { file: path.join(ROOT, 'build', `${name}.node`), prebuilt: false },
    { file: path.join(ROOT, 'prebuilds', prebuiltPlatform(), `${name}.node`), prebuilt: true },
  ];
  const failures = [];
  for (const { file, prebuilt } of candidates) {
    if (!fs.existsSync(file)) continue;
    const failure = fileFailure(file, prebuilt);
    if (failure !== null) {
      failures.push(failure);
      continue;
    }
    let addon;
    try {
      addon = require(file);
    } catch (error) {
      if (disabledBy(error)) {
        const disabled = loadError('native add-ons are disabled in this process (--no-addons, the permission model without ' +
          '--allow-addons, or Deno without --allow-ffi)', 'ERR_XXHASH_ADDONS_DISABLED', { cause: error, path: file });
        return { addon: null, failures, disabled };
      }
      failures.push({ file, code: 'ERR_XXHASH_LOAD_FAILED', text: `does not load: ${error && error.message}`, more: { cause: error } });
      continue;
    }
    const missing = missingExports(name, 'native', addon);
    if (missing.length === 0) return { addon, file, failures };
    failures.push({ file, code: 'ERR_XXHASH_LOAD_FAILED',
      text: `lacks ${missing.join(', ')} (built from another tree, or its initialisation failed unreported)` });
  }
  return { addon: null, failures, candidates: candidates.map((c) => c.file) };
}

// The error of the native candidates' failures (at least one).
function failureError(failures, advice) {
  const text = `${failures.map((f) => `${f.file} ${f.text}`).join('; ')}.${advice ? ` ${advice}` : ''}`;
  if (failures.length === 1) {
    const [{ file, code, more }] = failures;
    return loadError(`the xxhash-napi add-on does not load: ${text}`, code, { path: file, ...more });
  }
  return loadError(`the xxhash-napi add-on does not load: ${text}`, 'ERR_XXHASH_LOAD_FAILED',
    { path: failures[0].file, cause: failures.map((f) => failureError([f], '')) });
}

function nativeError(native) {
  if (native.disabled) return native.disabled;
  if (native.failures.length > 0) return failureError(native.failures, BUILD_ADVICE);
  return loadError(`no xxhash-napi add-on for ${prebuiltPlatform()}: none of ${native.candidates.join(', ')} exists. ${BUILD_ADVICE}`,
    'ERR_XXHASH_NOT_BUILT', { path: native.candidates[native.candidates.length - 1] });
}

// The one warning of this thread, for a native binary that is there and
// failed. `expected`: a native add-on was to be had here (the main one
// loaded), so that even a missing file is warned of.
function warn(error, instead, expected = false) {
  if (warned || (!expected && SILENT.includes(error.code))) return;
  warned = true;
  process.emitWarning(`${error.message} Running ${instead} instead.`, { code: error.code });
}

// The WebAssembly build of `name` after `nativeFailure` (null when it was not
// tried); throws when it is not there or does not load.
function wasmAfter(name, nativeFailure) {
  let addon;
  try {
    addon = loadWasm(name);
  } catch (error) {
    if (nativeFailure === null) throw error;
    throw loadError(`${nativeFailure.message} The WebAssembly fallback failed too: ${error.message}`, nativeFailure.code,
      { cause: error, path: nativeFailure.path });
  }
  if (addon !== null) return addon;
  if (nativeFailure !== null) throw nativeFailure;
  throw loadError('XXHASH_NAPI_BACKEND is wasm, but this package has no WebAssembly build', 'ERR_XXHASH_NOT_BUILT');
}

function choose(name, forced) {
  if (forced === 'wasm') return { addon: wasmAfter(name, null), backend: 'wasm' };
  // One backend for both: the extra add-on follows the main one onto wasm.
  if (name !== 'xxhash' && forced === null && (load('xxhash'), backendOf('xxhash')) === 'wasm') {
    return { addon: wasmAfter(name, null), backend: 'wasm' };
  }
  const native = loadNative(name);
  if (native.addon !== null) {
    if (native.failures.length > 0) warn(failureError(native.failures, ''), native.file);
    return { addon: native.addon, backend: 'native' };
  }
  const error = nativeError(native);
  if (forced === 'native') throw error;
  const addon = wasmAfter(name, error);
  warn(error, 'on the WebAssembly backend', name !== 'xxhash' && backendOf('xxhash') === 'native' && !native.disabled);
  return { addon, backend: 'wasm' };
}

// The exports of add-on `name` ('xxhash' or 'xxhash_extra'), loaded once per
// thread: every module of the package that asks gets the same objects.
function load(name) {
  if (!loaded.has(name)) loaded.set(name, choose(name, forcedBackend()));
  return loaded.get(name).addon;
}

// 'native' or 'wasm': what load(name) gave, once it has been called.
function backendOf(name) {
  return loaded.has(name) ? loaded.get(name).backend : undefined;
}

module.exports = { load, backendOf };
