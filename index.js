'use strict';
// The main add-on's exports object, from the native add-on or its
// WebAssembly build (lib/backend/loader.js says which, and why).
module.exports = require('./lib/backend/main.js');
