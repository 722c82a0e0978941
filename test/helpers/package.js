'use strict';
// The package as it ships: the packed tarball (the test run's, or one packed
// here), its unpacked contents, and installs of it into empty projects in a
// mount namespace where chosen files are hidden or replaced by stand-ins, as
// root or as an unprivileged user, offline.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const NOBODY = 65534;
const platform = `${process.platform}-${process.arch}`;
// The platforms the package ships a prebuilt add-on for.
const SHIPPED_PLATFORMS = ['linux-x64', 'linux-arm64', 'linux-x64-musl', 'linux-arm64-musl', 'win32-x64'];

const made = [];
process.on('exit', () => {
  for (const dir of made) fs.rmSync(dir, { recursive: true, force: true });
});

function tempDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  made.push(dir);
  return dir;
}

function check(result, what) {
  if (result.error) throw result.error;
  if (result.status !== 0) throw new Error(`${what} failed (${result.status}): ${result.stdout}${result.stderr}`);
  return result.stdout;
}

let packed = process.env.XXH_TARBALL || null;
// tools/dev/test.js packs once for the whole run; a test file run on its own
// packs here, which builds the prebuilt add-on as `npm pack` does.
function tarball() {
  if (!packed) {
    const dir = tempDir('xxhash-tarball-');
    const out = check(spawnSync('npm', ['pack', '--silent', '--pack-destination', dir], { cwd: ROOT, encoding: 'utf8' }), 'npm pack');
    packed = path.join(dir, out.trim().split('\n').pop());
  }
  return packed;
}

let unpackedDir = null;
function unpacked() {
  if (!unpackedDir) {
    const dir = tempDir('xxhash-unpacked-');
    check(spawnSync('tar', ['-xzf', tarball(), '-C', dir], { encoding: 'utf8' }), 'tar -x');
    unpackedDir = path.join(dir, 'package');
  }
  return unpackedDir;
}

function prebuiltAddon(name = 'xxhash', forPlatform = platform) {
  return path.join(unpacked(), 'prebuilds', forPlatform, `${name}.node`);
}

function tarballListing() {
  return check(spawnSync('tar', ['-tzf', tarball()], { encoding: 'utf8' }), 'tar -t').split('\n').filter(Boolean);
}

// Files that come from the given Debian packages and match `filter`.
function packageFiles(packages, filter = () => true) {
  const list = spawnSync('dpkg', ['-L', ...packages], { encoding: 'utf8' }).stdout || '';
  return list.split('\n').filter((f) => f && filter(f) && fs.existsSync(f) && !fs.statSync(f).isDirectory());
}

// Executables on PATH whose names match `pattern`.
function commandsOnPath(pattern) {
  const found = new Set();
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    if (!dir || !fs.existsSync(dir)) continue;
    for (const name of fs.readdirSync(dir)) if (pattern.test(name)) found.add(path.join(fs.realpathSync(dir), name));
  }
  return [...found];
}

// A stand-in for a command that records its call in `log` and fails.
function recorder(log) {
  return `#!/bin/sh\necho "$(basename "$0") $*" >> ${JSON.stringify(log)}\n` +
    'echo "$(basename "$0"): a stand-in of the test, which records this call" >&2\nexit 127\n';
}

// A shell script that, run as root in a new mount namespace, lays an overlay
// over each folder that holds a path in `hide` (which then is not there) or
// in `standIns` (a recorder takes its place). Folders nest: a folder's
// overlay is mounted before those of the folders inside it.
function mountScript(work, { hide = [], standIns = [] }) {
  const replace = Object.fromEntries(standIns.map((file) => [file, recorder(path.join(work, 'calls.log'))]));
  const byDir = new Map();
  const entry = (file) => {
    const dir = path.dirname(file);
    if (!byDir.has(dir)) byDir.set(dir, { hide: [], replace: [] });
    return byDir.get(dir);
  };
  for (const file of hide) entry(file).hide.push(path.basename(file));
  for (const [file, text] of Object.entries(replace)) entry(file).replace.push([path.basename(file), text]);
  const lines = ['set -e'];
  [...byDir.keys()].sort((a, b) => a.length - b.length).forEach((dir, i) => {
    const upper = path.join(work, 'overlay', String(i), 'upper');
    const workdir = path.join(work, 'overlay', String(i), 'work');
    fs.mkdirSync(upper, { recursive: true });
    fs.mkdirSync(workdir, { recursive: true });
    const { hide: names, replace: files } = byDir.get(dir);
    for (const [name, text] of files) fs.writeFileSync(path.join(upper, name), text, { mode: 0o755 });
    for (const name of names) lines.push(`mknod ${JSON.stringify(path.join(upper, name))} c 0 0`);
    lines.push(`mount -t overlay overlay -o ${JSON.stringify(`lowerdir=${dir},upperdir=${upper},workdir=${workdir}`)} ${JSON.stringify(dir)}`);
  });
  lines.push('exec "$@"');
  return lines.join('\n');
}

// What the consumer's `npm install` runs, copied where an unprivileged user
// can read it: installs the tarball offline, then runs each check in the
// project, and prints a JSON report.
const CONSUMER = `
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { project, tarball, cache, registry, installFlags, checks } = JSON.parse(process.argv[2]);
fs.writeFileSync(path.join(project, 'package.json'), '{"name":"consumer","version":"1.0.0","private":true}');
const npmFlags = ['--offline', '--no-audit', '--no-fund', '--no-update-notifier', '--cache', cache, '--registry', registry];
const started = process.hrtime.bigint();
const install = spawnSync('npm', ['install', ...npmFlags, ...installFlags, tarball], { cwd: project, encoding: 'utf8' });
const seconds = Number(process.hrtime.bigint() - started) / 1e9;
const results = install.status !== 0 ? [] : checks.map(([command, ...args]) => {
  const r = command === 'npm'
    ? spawnSync('npm', [...args, ...npmFlags], { cwd: project, encoding: 'utf8' })
    : spawnSync(process.execPath, args, { cwd: project, encoding: 'utf8' });
  return { status: r.status, signal: r.signal, stdout: r.stdout.trim(), stderr: r.stderr };
});
const pkg = path.join(project, 'node_modules', 'xxhash-napi');
console.log(JSON.stringify({ status: install.status, output: install.stdout + install.stderr, seconds, results,
  built: fs.existsSync(path.join(pkg, 'build')) ? fs.readdirSync(path.join(pkg, 'build')) : null }));
`;

function npmConfig(key) {
  return check(spawnSync('npm', ['config', 'get', key], { encoding: 'utf8' }), `npm config get ${key}`).trim();
}

function chownTree(dir, uid) {
  check(spawnSync('chown', ['-R', `${uid}:${uid}`, dir], { encoding: 'utf8' }), 'chown');
}

// Installs `tarballFile` into a new empty project, in a mount namespace laid
// out by `layout` (see mountScript), as root or as `nobody`, with a private
// copy of npm's cache (the package's dependencies are there; nothing is
// fetched). Then runs each of `checks` in the project, in order: ['node',
// ...arguments] or ['npm', ...arguments]; `env` is added to their
// environment. Returns the consumer's report, with the calls the stand-ins
// recorded.
function installInNamespace({ tarballFile, layout = {}, unprivileged = false, installFlags = [], checks = [], env: extraEnv = {} }) {
  const work = tempDir('xxhash-consumer-');
  fs.chmodSync(work, 0o755);
  const own = (dir) => {
    fs.mkdirSync(dir, { recursive: true });
    if (unprivileged) chownTree(dir, NOBODY);
    return dir;
  };
  const project = own(path.join(work, 'project'));
  const home = own(path.join(work, 'home'));
  const cache = path.join(work, 'npm-cache');
  fs.cpSync(path.join(npmConfig('cache'), '_cacache'), path.join(cache, '_cacache'), { recursive: true });
  own(cache);
  const copy = path.join(work, path.basename(tarballFile));
  fs.copyFileSync(tarballFile, copy);
  fs.chmodSync(copy, 0o644);
  const consumer = path.join(work, 'consumer.js');
  fs.writeFileSync(consumer, CONSUMER, { mode: 0o644 });
  const calls = path.join(work, 'calls.log');
  fs.writeFileSync(calls, '', { mode: 0o666 });
  fs.chmodSync(calls, 0o666);
  const script = mountScript(work, layout);
  // Not the settings of an npm that runs these tests.
  const env = Object.fromEntries(Object.entries(process.env).filter(([key]) => !/^npm_/i.test(key)));
  const asUser = unprivileged ? ['setpriv', `--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups'] : [];
  const args = JSON.stringify({ project, tarball: copy, cache, registry: npmConfig('registry'), installFlags, checks });
  const child = spawnSync('unshare', ['-m', '--propagation', 'private', 'sh', '-c', script, 'sh',
    ...asUser, 'env', `HOME=${home}`, ...Object.entries(extraEnv).map(([k, v]) => `${k}=${v}`), process.execPath, consumer, args], { cwd: work, encoding: 'utf8', env, timeout: 600_000 });
  if (child.status !== 0) throw new Error(`the namespace run failed (${child.status}, ${child.signal}): ${child.stderr}`);
  return { ...JSON.parse(child.stdout.trim().split('\n').pop()), calls: fs.readFileSync(calls, 'utf8') };
}

// The tarball less `inside` (a path in the package): e.g. without its
// prebuilt add-ons, as for a platform it has none for.
function tarballWithout(inside) {
  const dir = tempDir('xxhash-repack-');
  check(spawnSync('tar', ['-xzf', tarball(), '-C', dir], { encoding: 'utf8' }), 'tar -x');
  fs.rmSync(path.join(dir, 'package', inside), { recursive: true, force: true });
  const file = path.join(dir, path.basename(tarball()));
  check(spawnSync('tar', ['-czf', file, '-C', dir, 'package'], { encoding: 'utf8' }), 'tar -c');
  return file;
}

module.exports = {
  ROOT, SHIPPED_PLATFORMS, commandsOnPath, installInNamespace, packageFiles, platform, prebuiltAddon, tarball, tarballListing,
  tarballWithout, tempDir, unpacked,
};
