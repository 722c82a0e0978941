'use strict';
// Loads the native add-on (loader.js says where from). The value is the
// add-on's own exports object.
module.exports = require('./loader.js').load('xxhash');
