'use strict';
// The version stamp of an add-on built from source (src/lib/stamp.cc puts
// "xxhash-napi build stamp: <version>" in the file), read from the file's
// bytes before the system's loader maps it: an add-on that a build of
// another version of the package left in build/ is skipped as stale, as is
// one from before the stamp.
const fs = require('node:fs');
const path = require('node:path');

const MARK = Buffer.from('xxhash-napi build stamp: ');
let version = null;

function packageVersion() {
  if (version === null) version = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'package.json'), 'utf8')).version;
  return version;
}

// The version `file` was built from, or null when it carries no stamp.
function stampOf(file) {
  const bytes = fs.readFileSync(file);
  const at = bytes.indexOf(MARK);
  if (at < 0) return null;
  const start = at + MARK.length;
  const end = bytes.indexOf(0, start);
  return bytes.toString('latin1', start, end < 0 ? Math.min(bytes.length, start + 64) : end);
}

// Why `file` does not belong to this package, or null when its stamp is
// this package's version.
function stampProblem(file) {
  const stamp = stampOf(file);
  const wanted = packageVersion();
  if (stamp === wanted) return null;
  return stamp === null
    ? `is stale: it carries no version stamp (built by an older tree), and this package is ${wanted}`
    : `is stale: built from version ${stamp}, and this package is ${wanted}`;
}

module.exports = { stampOf, stampProblem };
