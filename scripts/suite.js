'use strict';
// What both test runs (plain and sanitized) need: the system tools the tests
// check against, and the list of test files in a tree.
const fs = require('node:fs');
const path = require('node:path');
const { ensureSystemPackages, onPath } = require('./build.js');

// xxhsum is the reference CLI that expected values are checked against.
function ensureTestPackages() {
  ensureSystemPackages([{ pkg: 'xxhash', present: () => onPath('xxhsum') }]);
}

function testFiles(testDir) {
  return fs.readdirSync(testDir).filter((f) => f.endsWith('.test.js')).sort().map((f) => path.join(testDir, f));
}

module.exports = { ensureTestPackages, testFiles };
