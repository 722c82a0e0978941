'use strict';
// Debian 12's own Node.js 18 (nodejs, libnode108 and the libraries and
// builtins they need) for one CPU architecture, unpacked with `dpkg -x` into
// a folder of ours, for running the add-on under a Node other than the one
// that builds it. apt reads a sources list, package lists, a cache and an
// empty dpkg status of ours, all given as options: the machine's apt and dpkg
// configuration, its architecture list and its installed Node stay as they
// are, and nothing is installed.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { run } = require('./build.js');
const { privateApt } = require('./private-apt.js');

const root = path.resolve(__dirname, '..');
const cacheRoot = path.join(root, 'build-debian');

// Node's names for the CPUs we run on, and Debian's.
const DEBIAN_ARCH = { x64: 'amd64', arm64: 'arm64' };
const TRIPLET = { amd64: 'x86_64-linux-gnu', arm64: 'aarch64-linux-gnu' };

// Node 18 is Debian 12's (bookworm) Node, fixes included.
const SOURCES = [
  'http://deb.debian.org/debian bookworm main',
  'http://deb.debian.org/debian bookworm-updates main',
  'http://deb.debian.org/debian-security bookworm-security main',
].map((line) => `deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${line}\n`).join('');

// The C and C++ runtime, which the machine's own loader brings when the
// architecture is the machine's.
const RUNTIME = new Set(['libc6', 'libgcc-s1', 'libstdc++6', 'gcc-12-base']);

function machineArch() {
  return spawnSync('dpkg', ['--print-architecture'], { encoding: 'utf8' }).stdout.trim();
}

// apt for architecture `debArch` alone, with our sources and an empty dpkg
// status (no package counts as installed, so a plan lists every dependency).
function nodeApt(dir, debArch) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'status'), '');
  return privateApt(dir, {
    sourcesList: SOURCES,
    options: {
      'Dir::State::status': path.join(dir, 'status'),
      'APT::Architecture': debArch,
      'APT::Architectures::': debArch,
      // The folder is ours alone: no lock to share.
      'Debug::NoLocking': '1',
    },
  });
}

// A download can meet a mirror mid-update: one retry after a pause.
function apt(args, options) {
  try {
    return run('apt-get', args, { quiet: true, ...options });
  } catch {
    spawnSync('sleep', ['5']);
    return run('apt-get', args, { quiet: true, ...options });
  }
}

// Resolves, downloads and unpacks Debian's Node 18 and what it needs for
// Node's `arch` ('x64' or 'arm64'); reuses an earlier unpack. Returns where it
// is and how to run it.
function debianNode(arch) {
  const debArch = DEBIAN_ARCH[arch];
  if (!debArch) throw new Error(`no Debian architecture known for ${arch}`);
  const foreign = debArch !== machineArch();
  const dir = path.join(cacheRoot, `node18-${debArch}`);
  const sysroot = path.join(dir, 'root');
  const stamp = path.join(dir, 'unpacked.txt');

  const lib = [`lib/${TRIPLET[debArch]}`, `usr/lib/${TRIPLET[debArch]}`].map((d) => path.join(sysroot, d));
  const result = { arch, sysroot, node: path.join(sysroot, 'usr', 'bin', 'node'), libraryPath: lib.join(':') };
  if (fs.existsSync(stamp)) return result;

  fs.rmSync(dir, { recursive: true, force: true });
  const options = nodeApt(path.join(dir, 'apt'), debArch);
  apt([...options, 'update']);
  // With an empty status, a simulated install lists the whole closure.
  const plan = apt([...options, 'install', '--simulate', '--no-install-recommends', 'nodejs'], { encoding: 'utf8' });
  const packages = String(plan.stdout).split('\n').filter((l) => l.startsWith('Inst ')).map((l) => l.split(' ')[1])
    .filter((pkg) => foreign || !RUNTIME.has(pkg));
  const debs = path.join(dir, 'debs');
  fs.mkdirSync(debs, { recursive: true });
  apt([...options, 'download', ...packages], { cwd: debs });
  for (const deb of fs.readdirSync(debs).filter((f) => f.endsWith('.deb')).sort()) {
    run('dpkg', ['-x', path.join(debs, deb), sysroot], { quiet: true });
  }
  fs.rmSync(debs, { recursive: true, force: true });
  fs.writeFileSync(stamp, `${packages.join('\n')}\n`);
  return result;
}

// Runs `command` in a mount namespace of its own where /usr/share also holds
// the unpack's /usr/share: Debian's Node loads its externalized builtins
// (acorn, cjs-module-lexer, undici) from /usr/share/nodejs, which the machine
// need not have. A read-only overlay adds it for this command and its
// children alone. Needs root.
function spawnWithSharedBuiltins(node, command, args, options = {}) {
  const share = path.join(node.sysroot, 'usr', 'share');
  if (/[:,]/.test(share)) throw new Error(`cannot overlay a path holding ':' or ',': ${share}`);
  const script = 'mount -t overlay overlay -o "lowerdir=$1:/usr/share" /usr/share && shift && exec "$@"';
  return spawnSync('unshare', ['--mount', '--propagation', 'private', 'sh', '-c', script, 'sh', share, command, ...args],
    options);
}

module.exports = { debianNode, spawnWithSharedBuiltins };
