'use strict';
// The main add-on's exports, from whichever backend the loader chose: what
// require('xxhash-napi') gives.
module.exports = require('./loader.js').load('xxhash');
