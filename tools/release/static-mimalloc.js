'use strict';
// mimalloc as a static, position-independent library for linking into the
// prebuilt add-on, built from Debian's source of exactly the version that the
// source build links (the installed libmimalloc-dev). It is built without its
// malloc override, so that inside the add-on it serves the add-on alone and
// never replaces Node's allocator, and with the TLS model meant for a library
// that is loaded with dlopen. The unpacked source and each toolchain's build
// are kept in build-prebuild/ and reused while nothing about them changes.
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { run } = require('../../scripts/build.js');
const { debianSource } = require('../shared/debian-source.js');

const root = path.resolve(__dirname, '..', '..');
const cacheRoot = path.join(root, 'build-prebuild');

// The source package and version behind an installed binary package.
function installedSource(binaryPackage) {
  const query = spawnSync('dpkg-query', ['-W', '-f=${source:Package} ${source:Version}', binaryPackage], { encoding: 'utf8' });
  const [name, version] = (query.stdout || '').trim().split(' ');
  if (query.status !== 0 || !version) throw new Error(`${binaryPackage} is not installed: its version pins mimalloc's source`);
  return { name, version };
}

function digest(files) {
  const hash = crypto.createHash('sha256');
  for (const file of files) hash.update(file).update(fs.readFileSync(file));
  return hash.digest('hex');
}

// The unpacked source of the installed mimalloc, fetched once. Builds for
// several toolchains may run at once once it is there.
function mimallocSource(devPackage = 'libmimalloc-dev') {
  const { name, version } = installedSource(devPackage);
  const base = path.join(cacheRoot, `mimalloc-${version}`);
  const sourceStamp = path.join(base, 'source.txt');
  let tree = fs.existsSync(sourceStamp) ? path.join(base, fs.readFileSync(sourceStamp, 'utf8')) : null;
  if (!tree || !fs.existsSync(path.join(tree, 'CMakeLists.txt'))) {
    tree = debianSource(name, version, path.join(base, 'source'));
    fs.writeFileSync(sourceStamp, path.relative(base, tree));
  }
  return tree;
}

// `toolchain`: `triple` names the build (e.g. x86_64-linux-gnu); `cc` is the
// C compiler (CMake's own choice when absent); `cflags` are added to every
// compile (files they name with -include count as inputs); `cmakeArgs` are
// passed through (CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR for a cross
// build). Returns the version and where the library, its CMake package and
// its licence are.
function staticMimalloc({ triple, cc, cflags = [], cmakeArgs = [], quiet = true, devPackage = 'libmimalloc-dev' }) {
  const { version } = installedSource(devPackage);
  const base = path.join(cacheRoot, `mimalloc-${version}`);
  const prefix = path.join(base, triple);
  const result = {
    version,
    prefix,
    configDir: path.join(prefix, 'lib', 'cmake', 'mimalloc'),
    license: path.join(prefix, 'LICENSE'),
  };
  const includes = cflags.filter((flag, i) => cflags[i - 1] === '-include');
  const settings = JSON.stringify({ cc, cflags, cmakeArgs, inputs: digest(includes) });
  const stamp = path.join(prefix, 'settings.json');
  if (fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8') === settings) return result;

  const tree = mimallocSource(devPackage);
  const buildDir = path.join(base, `build-${triple}`);
  fs.rmSync(buildDir, { recursive: true, force: true });
  fs.rmSync(prefix, { recursive: true, force: true });
  run('cmake', [
    '-S', tree, '-B', buildDir,
    '-DCMAKE_BUILD_TYPE=Release',
    '-DCMAKE_POSITION_INDEPENDENT_CODE=ON',
    `-DCMAKE_C_FLAGS=${cflags.join(' ')}`,
    ...(cc ? [`-DCMAKE_C_COMPILER=${cc}`] : []),
    '-DMI_OVERRIDE=OFF',
    '-DMI_LOCAL_DYNAMIC_TLS=ON',
    '-DMI_BUILD_STATIC=ON',
    '-DMI_BUILD_SHARED=OFF',
    '-DMI_BUILD_OBJECT=OFF',
    '-DMI_BUILD_TESTS=OFF',
    '-DMI_INSTALL_TOPLEVEL=ON',
    ...cmakeArgs,
  ], { quiet });
  run('cmake', ['--build', buildDir, '--parallel'], { quiet });
  run('cmake', ['--install', buildDir, '--prefix', prefix], { quiet });
  fs.copyFileSync(path.join(tree, 'LICENSE'), result.license);
  fs.writeFileSync(stamp, settings);
  return result;
}

module.exports = { mimallocSource, staticMimalloc };
