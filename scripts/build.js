#!/usr/bin/env node
// Builds the add-on with CMake, offline: the Node-API headers come from the
// node-api-headers package when it is installed, otherwise from the running
// Node's own include/node. Missing system packages are installed with apt
// when running as root; otherwise the build stops and names them.
//
//   node scripts/build.js [--sanitize] [--fault-injection] [--path-selection] [--quiet]
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

// What the build needs from Debian, and how to tell it is there.
const systemPackages = [
  { pkg: 'libmimalloc-dev', present: () => fs.existsSync('/usr/include/mimalloc.h') },
  { pkg: 'libxxhash-dev', present: () => fs.existsSync('/usr/include/xxhash.h') },
  { pkg: 'cmake', present: () => onPath('cmake') },
  { pkg: 'g++', present: () => onPath('c++') || onPath('g++') },
  { pkg: 'make', present: () => onPath('make') },
];

function onPath(command) {
  return (process.env.PATH || '').split(path.delimiter).some((dir) => {
    try {
      fs.accessSync(path.join(dir, command), fs.constants.X_OK);
      return true;
    } catch {
      return false;
    }
  });
}

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { stdio: options.quiet ? 'pipe' : 'inherit', cwd: root, ...options });
  if (result.error) throw result.error;
  if (result.status !== 0) {
    if (options.quiet) process.stderr.write(String(result.stdout) + String(result.stderr));
    throw new Error(`${command} ${args.join(' ')} failed with status ${result.status}`);
  }
  return result;
}

function ensureSystemPackages(extra = []) {
  const missing = [...systemPackages, ...extra].filter((p) => !p.present()).map((p) => p.pkg);
  if (missing.length === 0) return;
  const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  if (!isRoot || !onPath('apt-get')) {
    console.error(`Missing system packages: ${missing.join(' ')}\n` +
      `Install them first, for example: sudo apt-get install -y ${missing.join(' ')}`);
    process.exit(1);
  }
  console.error(`Installing system packages: ${missing.join(' ')}`);
  const env = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
  const install = ['install', '-y', '--no-install-recommends', ...missing];
  if (spawnSync('apt-get', install, { stdio: 'inherit', env }).status !== 0) {
    run('apt-get', ['update'], { env });
    run('apt-get', install, { env });
  }
}

function nodeApiIncludeDir() {
  try {
    const headers = require('node-api-headers');
    if (fs.existsSync(path.join(headers.include_dir, 'node_api.h'))) return headers.include_dir;
  } catch {
    // Not installed: fall back to the running Node's headers.
  }
  const own = path.join(path.dirname(path.dirname(process.execPath)), 'include', 'node');
  if (fs.existsSync(path.join(own, 'node_api.h'))) return own;
  console.error(`node_api.h not found: neither the node-api-headers package nor ${own} has it.\n` +
    'Install the headers with `npm install node-api-headers` (or a Node.js build that ships include/node).');
  process.exit(1);
}

function build({ sanitize = false, faultInjection = false, pathSelection = false, quiet = false } = {}) {
  ensureSystemPackages();
  const buildDir = path.join(root, sanitize ? 'build-asan' : 'build');
  const configure = [
    '-S', root, '-B', buildDir,
    `-DNODE_API_INCLUDE_DIR=${nodeApiIncludeDir()}`,
    `-DXXH_ADDON_SANITIZE=${sanitize ? 'ON' : 'OFF'}`,
    `-DXXH_ADDON_FAULT_INJECTION=${faultInjection ? 'ON' : 'OFF'}`,
    `-DXXH_ADDON_PATH_SELECTION=${pathSelection ? 'ON' : 'OFF'}`,
  ];
  run('cmake', configure, { quiet });
  run('cmake', ['--build', buildDir, '--parallel'], { quiet });
  return buildDir;
}

module.exports = { build, ensureSystemPackages, nodeApiIncludeDir, onPath, run };

if (require.main === module) {
  const args = process.argv.slice(2);
  try {
    build({
      sanitize: args.includes('--sanitize'),
      faultInjection: args.includes('--fault-injection'),
      pathSelection: args.includes('--path-selection'),
      quiet: args.includes('--quiet'),
    });
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
