'use strict';
// apt set up in a folder of ours: its sources, package lists and cache (and
// whatever `options` add) are given to apt-get as options, so that the
// machine's apt configuration, lists and cache stay as they are.
const fs = require('node:fs');
const path = require('node:path');

// `sourcesList`: the one-line sources; `sourceParts`: { file name: text } for
// sources.list.d (deb822 .sources files, say). Returns apt-get's options.
function privateApt(dir, { sourcesList = '', sourceParts = {}, options = {} } = {}) {
  for (const sub of ['lists/partial', 'cache/archives/partial', 'sources.list.d']) {
    fs.mkdirSync(path.join(dir, sub), { recursive: true });
  }
  fs.writeFileSync(path.join(dir, 'sources.list'), sourcesList);
  for (const [file, text] of Object.entries(sourceParts)) fs.writeFileSync(path.join(dir, 'sources.list.d', file), text);
  const all = {
    'Dir::Etc::SourceList': path.join(dir, 'sources.list'),
    'Dir::Etc::SourceParts': path.join(dir, 'sources.list.d'),
    'Dir::State::Lists': path.join(dir, 'lists'),
    'Dir::Cache': path.join(dir, 'cache'),
    // The download folder is ours and need not be writable by apt's
    // unprivileged download user.
    'APT::Sandbox::User': 'root',
    ...options,
  };
  return Object.entries(all).flatMap(([key, value]) => ['-o', `${key}=${value}`]);
}

module.exports = { privateApt };
