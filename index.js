'use strict';
// Loads the native add-on: a prebuilt binary for this platform first, then
// the local build. The value is the add-on's own exports object.
const fs = require('node:fs');
const path = require('node:path');

const candidates = [
  path.join(__dirname, 'prebuilds', `${process.platform}-${process.arch}`, 'xxhash.node'),
  path.join(__dirname, 'build', 'xxhash.node'),
];
const found = candidates.find((file) => fs.existsSync(file));
if (!found) {
  throw new Error(`xxhash add-on not built: none of ${candidates.join(', ')} exists. ` +
    'Build it with `npm run build` (or `npm install` in this package).');
}
module.exports = require(found);
