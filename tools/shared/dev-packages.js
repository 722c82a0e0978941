'use strict';
// The Debian packages that our own development flow needs (tests, example,
// benchmark, the prebuilt add-on), installed with apt-get when run as root on
// a machine that lacks them. Only our scripts call this: the package's own
// install never installs anything.
const { spawnSync } = require('node:child_process');

// To build from source, to test against the reference CLI, and to make the
// prebuilt add-on (dpkg-dev unpacks the mimalloc source that apt-get fetches).
const BUILD = ['cmake', 'g++', 'make', 'pkg-config', 'libmimalloc-dev', 'libxxhash-dev'];
const TEST = [...BUILD, 'xxhash', 'dpkg-dev'];

function notInstalled(packages) {
  const query = spawnSync('dpkg-query', ['-W', '-f=${Package} ${db:Status-Abbrev}\n', ...packages], { encoding: 'utf8' });
  if (query.error) return packages;
  const installed = new Set(query.stdout.split('\n').filter((line) => / ii $/.test(line)).map((line) => line.split(' ')[0]));
  return packages.filter((p) => !installed.has(p.replace(/:.*/, '')));
}

function aptGet(args) {
  const env = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
  return spawnSync('apt-get', ['-o', 'DPkg::Lock::Timeout=120', ...args], { stdio: 'inherit', env }).status === 0;
}

function ensureDevPackages(packages = TEST) {
  const missing = notInstalled(packages);
  if (missing.length === 0) return;
  const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  if (!isRoot || spawnSync('apt-get', ['--version']).status !== 0) {
    console.error(`Missing Debian packages: ${missing.join(' ')}\n` +
      `Install them first, for example: sudo apt-get install -y ${missing.join(' ')}`);
    process.exit(1);
  }
  console.error(`Installing Debian packages: ${missing.join(' ')}`);
  const install = ['install', '-y', '--no-install-recommends', ...missing];
  if (aptGet(install)) return;
  // A fresh machine has no package lists yet, or stale ones; and another apt
  // run on the machine may hold the lists' lock for a while.
  for (let attempt = 0; attempt < 5; attempt++) {
    if (attempt > 0) spawnSync('sleep', ['15']);
    if (aptGet(['update']) && aptGet(install)) return;
  }
  console.error(`apt-get could not install: ${missing.join(' ')}`);
  process.exit(1);
}

module.exports = { ensureDevPackages, BUILD, TEST };
