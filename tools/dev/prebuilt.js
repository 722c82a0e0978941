'use strict';
// The prebuilt add-ons of some platforms, for the runners that test them:
// made whole by the release step itself, `node tools/release/prebuild.js
// --platform NAME...`, in a child process, as `npm pack` makes them. It
// leaves them in prebuilds/<platform>/ (where the tree's loader finds them)
// and their builds in build-prebuild/<platform>/.
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const PREBUILD = path.join(root, 'tools', 'release', 'prebuild.js');
const prebuildsDir = path.join(root, 'prebuilds');

function prebuild(platforms) {
  const r = spawnSync(process.execPath, [PREBUILD, ...platforms.flatMap((p) => ['--platform', p])], { cwd: root, stdio: 'inherit' });
  if (r.error) throw r.error;
  if (r.status !== 0) throw new Error(`the prebuilt add-ons of ${platforms.join(', ')} failed (status ${r.status})`);
}

module.exports = { prebuild, prebuildsDir };
