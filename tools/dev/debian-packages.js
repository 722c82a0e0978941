'use strict';
// Debian packages of another CPU architecture, downloaded (without what they
// depend on) and unpacked with `dpkg -x` into a folder of ours: apt reads the
// machine's own deb entries, but package lists, a cache and an empty dpkg
// status of ours, all given as options, so that the machine's apt and dpkg
// configuration and its architecture list stay as they are, and nothing is
// installed.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { sourceEntries } = require('../shared/debian-source.js');
const { privateApt } = require('../shared/private-apt.js');

function run(command, args, options = {}) {
  const r = spawnSync(command, args, { encoding: 'utf8', ...options });
  if (r.error) throw r.error;
  if (r.status !== 0) throw new Error(`${command} ${args.join(' ')} failed (${r.status}): ${r.stdout}${r.stderr}`);
  return r;
}

// A mirror can be mid-update: one retry after a pause.
function apt(args, options) {
  try {
    return run('apt-get', args, options);
  } catch {
    spawnSync('sleep', ['5']);
    return run('apt-get', args, options);
  }
}

// Unpacks Debian packages `packages` of architecture `debArch` into
// `dir`/root, or reuses an earlier unpack of the same; returns the root.
function debianPackages(debArch, packages, dir) {
  const sysroot = path.join(dir, 'root');
  const stamp = path.join(dir, 'unpacked.txt');
  const wanted = `${debArch}: ${packages.join(' ')}\n`;
  if (fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8') === wanted) return sysroot;
  fs.rmSync(dir, { recursive: true, force: true });
  const aptDir = path.join(dir, 'apt');
  fs.mkdirSync(aptDir, { recursive: true });
  fs.writeFileSync(path.join(aptDir, 'status'), '');
  const { oneLine, deb822 } = sourceEntries('deb');
  const options = privateApt(aptDir, {
    sourcesList: oneLine,
    sourceParts: { 'machine.sources': deb822 },
    options: {
      'Dir::State::status': path.join(aptDir, 'status'),
      'APT::Architecture': debArch,
      'APT::Architectures::': debArch,
      // The folder is ours alone: no lock to share.
      'Debug::NoLocking': '1',
    },
  });
  apt([...options, 'update']);
  const debs = path.join(dir, 'debs');
  fs.mkdirSync(debs, { recursive: true });
  apt([...options, 'download', ...packages], { cwd: debs });
  for (const deb of fs.readdirSync(debs).filter((f) => f.endsWith('.deb')).sort()) {
    run('dpkg', ['-x', path.join(debs, deb), sysroot]);
  }
  fs.rmSync(debs, { recursive: true, force: true });
  fs.writeFileSync(stamp, wanted);
  return sysroot;
}

module.exports = { debianPackages };
