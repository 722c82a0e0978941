#!/usr/bin/env node
// Builds the add-on from source with CMake, offline: the Node-API headers come
// from the node-api-headers package (a dependency), else from the running
// Node's own include/node; xxHash and mimalloc are the system's, found by
// CMake. It never installs anything: when a piece is missing it names each one
// with the command that installs it on the common Linux distributions.
//
//   node scripts/build.js [--sanitize] [--fault-injection] [--path-selection] [--quiet]
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

// The add-ons the package ships, by CMake target: each is build/<name>.node
// from source and prebuilds/<platform>/<name>.node in the package.
const ADDONS = ['xxhash', 'xxhash_extra'];

// What a build can lack, and the package that brings it on each distribution.
const PIECES = {
  cmake: { what: 'CMake', debian: 'cmake', fedora: 'cmake', alpine: 'cmake', arch: 'cmake' },
  make: { what: 'make', debian: 'make', fedora: 'make', alpine: 'make', arch: 'make' },
  compiler: { what: 'a C and C++ compiler', debian: 'g++', fedora: 'gcc-c++', alpine: 'build-base', arch: 'gcc' },
  xxhash: { what: 'xxHash (its header, xxhash.h)', debian: 'libxxhash-dev', fedora: 'xxhash-devel', alpine: 'xxhash-dev', arch: 'xxhash' },
  mimalloc: { what: 'mimalloc (its header and library)', debian: 'libmimalloc-dev', fedora: 'mimalloc-devel', alpine: 'mimalloc2-dev', arch: 'mimalloc' },
};
const LIBRARIES = ['xxhash', 'mimalloc'];
const INSTALLERS = [
  ['Debian/Ubuntu', 'debian', 'sudo apt-get install'],
  ['Fedora/RHEL', 'fedora', 'sudo dnf install'],
  ['Alpine', 'alpine', 'sudo apk add'],
  ['Arch', 'arch', 'sudo pacman -S --needed'],
];

class MissingPieces extends Error {
  constructor(missing, unchecked) {
    const names = missing.map((id) => `  - ${PIECES[id].what}`).join('\n');
    const wanted = [...missing, ...unchecked];
    const commands = INSTALLERS.map(([distribution, key, command]) => {
      const packages = [...new Set(wanted.map((id) => PIECES[id][key]))].join(' ');
      return `  ${(distribution + ':').padEnd(15)} ${command} ${packages}`;
    }).join('\n');
    const epel = wanted.some((id) => LIBRARIES.includes(id)) ? ' (RHEL: mimalloc-devel and xxhash-devel are in EPEL)' : '';
    super(`Building xxhash-napi from source needs what this machine lacks:\n${names}\n` +
      (unchecked.length ? '(CMake looks for xxHash and mimalloc once it can run, so the commands include them.)\n' : '') +
      `Install ${wanted.length > 1 ? 'them' : 'it'} with the command for your system${epel}:\n` +
      `${commands}\nthen run this build again: node ${JSON.stringify(__filename)}`);
    this.missing = missing;
  }
}

function onPath(command) {
  if (path.isAbsolute(command)) return isExecutable(command);
  return (process.env.PATH || '').split(path.delimiter).some((dir) => dir && isExecutable(path.join(dir, command)));
}

function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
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

function nodeApiIncludeDir() {
  try {
    const headers = require('node-api-headers');
    if (fs.existsSync(path.join(headers.include_dir, 'node_api.h'))) return headers.include_dir;
  } catch {
    // Not installed: fall back to the running Node's headers.
  }
  const own = path.join(path.dirname(path.dirname(process.execPath)), 'include', 'node');
  if (fs.existsSync(path.join(own, 'node_api.h'))) return own;
  throw new Error(`node_api.h not found: neither the node-api-headers package nor ${own} has it.\n` +
    `The package depends on node-api-headers: reinstall it (\`npm install\`), then run this build again: node ${JSON.stringify(__filename)}`);
}

// The tools CMake needs before it can look for anything else. A compiler is
// CMake's own choice: $CC and $CXX, else the usual names.
function missingTools() {
  const compiler = (variable, names) => (process.env[variable] ? onPath(process.env[variable].split(' ')[0]) : names.some(onPath));
  const missing = [];
  if (!onPath('cmake')) missing.push('cmake');
  if (!onPath('make') && !onPath('gmake')) missing.push('make');
  if (!compiler('CC', ['cc', 'gcc', 'clang']) || !compiler('CXX', ['c++', 'g++', 'clang++'])) missing.push('compiler');
  return missing;
}

// Configures and builds `buildDir` (build/ by default) and returns it. Throws
// MissingPieces, naming everything missing at once, when the machine lacks
// what the build needs.
function build({
  sanitize = false, faultInjection = false, pathSelection = false, quiet = false, buildDir, cmakeArgs = [], targets = [],
} = {}) {
  const dir = buildDir || path.join(root, sanitize ? 'build-asan' : 'build');
  const tools = missingTools();
  if (tools.length > 0) throw new MissingPieces(tools, LIBRARIES);
  const missingFile = path.join(dir, 'missing-libraries.txt');
  const configure = [
    '-S', root, '-B', dir,
    `-DNODE_API_INCLUDE_DIR=${nodeApiIncludeDir()}`,
    `-DXXH_ADDON_SANITIZE=${sanitize ? 'ON' : 'OFF'}`,
    `-DXXH_ADDON_FAULT_INJECTION=${faultInjection ? 'ON' : 'OFF'}`,
    `-DXXH_ADDON_PATH_SELECTION=${pathSelection ? 'ON' : 'OFF'}`,
    `-DXXH_ADDON_MISSING_FILE=${missingFile}`,
    ...cmakeArgs,
  ];
  fs.rmSync(missingFile, { force: true });
  // Quiet until it fails: a missing library is then told by MissingPieces
  // alone, any other failure by CMake's own output.
  const configured = spawnSync('cmake', configure, { cwd: root, encoding: 'utf8' });
  if (configured.error) throw configured.error;
  if (configured.status !== 0) {
    const missing = fs.existsSync(missingFile) ? fs.readFileSync(missingFile, 'utf8').split('\n').filter(Boolean) : [];
    if (missing.length > 0) throw new MissingPieces(missing, []);
    process.stderr.write(configured.stdout + configured.stderr);
    throw new Error(`cmake ${configure.join(' ')} failed with status ${configured.status}`);
  }
  if (!quiet) process.stdout.write(configured.stdout);
  const only = targets.flatMap((target) => ['--target', target]);
  run('cmake', ['--build', dir, '--parallel', ...only], { quiet });
  return dir;
}

module.exports = { ADDONS, MissingPieces, build, nodeApiIncludeDir, onPath, run };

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
