// Where the WebAssembly backend's module comes from under Node: its file in
// this copy of the package, read and compiled synchronously. A web build
// replaces this file with one that gives a module inlined in the bundle or
// imported precompiled, as its runtime allows.
//
// Sloppy mode, as all of wasm/ (wasm/backend.js says why).

var fs = require('node:fs');
var path = require('node:path');

// Built from source (npm test) first, then the one the package ships.
var WASM_FILES = [
  path.join(__dirname, '..', 'build', 'xxhash.wasm'),
  path.join(__dirname, '..', 'prebuilds', 'wasm', 'xxhash.wasm'),
];

// The module's file, or null when this copy of the package has none (a
// source checkout that has not built it).
function wasmFile() {
  for (var i = 0; i < WASM_FILES.length; i++) if (fs.existsSync(WASM_FILES[i])) return WASM_FILES[i];
  return null;
}

// The compiled module, or null when there is none; throws what reading or
// compiling throws (a damaged file, a directory in its place).
function wasmModule() {
  var file = wasmFile();
  return file === null ? null : new WebAssembly.Module(fs.readFileSync(file));
}

module.exports = { wasmFile: wasmFile, wasmModule: wasmModule };
