'use strict';
// The package as users get it: both module systems, the loader, the type
// declarations, and the packed tarball installed offline into empty projects
// on a machine without build tools, and from source where no prebuilt
// add-on fits.
const { describe, it, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const {
  SHIPPED_PLATFORMS, commandsOnPath, installInNamespace, packageFiles, tarball, tarballListing, tarballWithout, tempDir,
  unpacked,
} = require('./helpers/package.js');
const { assertCleanExit, runNode } = require('./helpers/child');

const root = path.join(__dirname, '..');
const { name } = require('../package.json');

const BUILD_TOOLS = /^((x86_64-linux-gnu-)?(cc|gcc|c\+\+|g\+\+|cpp)(-\d+)?|clang(\+\+)?(-\d+)?|cmake|make|gmake|ninja)$/;
const PACKAGE_MANAGERS = ['apt-get', 'apt', 'aptitude', 'dpkg', 'sudo', 'dnf', 'yum', 'apk', 'pacman'].map((c) => `/usr/bin/${c}`);

function node(args, cwd) {
  const child = runNode({ args, cwd });
  assertCleanExit(child);
  return child.stdout.trim();
}

// Loads the package by name both ways in `cwd` and checks that ESM gives the
// very objects require() gives.
const bothSystems = `
  import pkg, { xxh32, xxh64, xxh3, Xxh32, Xxh64 } from '${name}';
  import { createRequire } from 'node:module';
  const cjs = createRequire(import.meta.url)('${name}');
  const same = pkg === cjs && xxh32 === cjs.xxh32 && xxh64 === cjs.xxh64 && xxh3 === cjs.xxh3 &&
    Xxh32 === cjs.Xxh32 && Xxh64 === cjs.Xxh64 && typeof xxh3.Xxh3.withSeed === 'function';
  console.log(same, xxh32('abc').toString(16), new Xxh64().update('abc').digest().toString(16));
`;
const hash128 = `console.log(require('${name}').xxh3.xxh128('abc').toString(16))`;

// The same for xxhash-napi/extra, whose Xxh128 is its own add-on's class.
const extraBothSystems = `
  import extra, { Xxh128, toHex, toBuffer, hashFile, hashFileSync, hashStream, hashFiles } from '${name}/extra';
  import { createRequire } from 'node:module';
  const cjs = createRequire(import.meta.url)('${name}/extra');
  const same = extra === cjs && Xxh128 === cjs.Xxh128 && toHex === cjs.toHex && toBuffer === cjs.toBuffer &&
    hashFile === cjs.hashFile && hashFileSync === cjs.hashFileSync && hashStream === cjs.hashStream &&
    hashFiles === cjs.hashFiles;
  console.log(same, JSON.stringify(Object.keys(cjs)), toHex(Xxh128.withSeed().update('abc').digest(), 128));
`;
const EXTRA_OUT = 'true ["Xxh128","toHex","toBuffer","hashFile","hashFileSync","hashStream","hashFiles"] 06b05ab6733a618578af5f94892f3950';

describe('module systems', () => {
  it('import gives the same exports object, functions and classes as require', () => {
    assert.equal(node(['--input-type=module', '-e', bothSystems], root), 'true 32d153ff 44bc2cf5ad770999');
  });

  it('xxhash-napi/extra: import gives what require gives', () => {
    assert.equal(node(['--input-type=module', '-e', extraBothSystems], root), EXTRA_OUT);
  });
});

// What the loader needs beside it.
const LOADER_FILES = ['index.js', 'loader.js'];
const copyLoader = (dir) => {
  for (const file of LOADER_FILES) fs.copyFileSync(path.join(root, file), path.join(dir, file));
};

// Each case lays out a copy of the loader with a prebuilt binary and a local
// build (the add-on, or a file that is no shared library, or nothing), and
// expects the hash it prints or the error it throws.
describe('loader', () => {
  const ADDON = Symbol('the add-on');
  const cases = [
    { name: 'tells a consumer what to run when no binary is there', files: {},
      throws: /xxhash add-on not built: .*prebuilds\/[^/]+\/xxhash\.node.*build\/xxhash\.node/ },
    { name: 'prefers a prebuilt binary for this platform over the local build',
      files: { prebuilt: ADDON, build: 'not a shared library' }, prints: '32d153ff' },
    // As on a machine whose C library the prebuilt binary was not built for.
    { name: 'falls back to the local build when the prebuilt binary does not load',
      files: { prebuilt: 'not a shared library', build: ADDON }, prints: '32d153ff' },
    { name: 'names both binaries, with their errors, when neither loads',
      files: { prebuilt: 'not a shared library', build: 'not one either' },
      throws: /xxhash add-on failed to load: .*prebuilds\/[^:]+\/xxhash\.node: .*; .*build\/xxhash\.node: / },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const dir = tempDir('xxhash-loader-');
      copyLoader(dir);
      const places = { prebuilt: path.join('prebuilds', `${process.platform}-${process.arch}`), build: 'build' };
      for (const [place, content] of Object.entries(c.files)) {
        const file = path.join(dir, places[place], 'xxhash.node');
        fs.mkdirSync(path.dirname(file), { recursive: true });
        if (content === ADDON) fs.copyFileSync(path.join(root, 'build', 'xxhash.node'), file);
        else fs.writeFileSync(file, content);
      }
      const child = runNode({ code: 'console.log(require("./index.js").xxh32("abc").toString(16))', cwd: dir });
      if (c.prints) {
        assert.equal(child.status, 0, child.stderr);
        assert.equal(child.stdout.trim(), c.prints);
      } else {
        assert.equal(child.status, 1);
        assert.match(child.stderr, c.throws);
        assert.match(child.stderr, /Run `npm rebuild xxhash-napi` in your project/);
      }
    });
  }
});

// xxhash-napi/extra's add-on is found the same way, by the same loader.
describe('loader of xxhash-napi/extra', () => {
  const places = { prebuilt: path.join('prebuilds', `${process.platform}-${process.arch}`), build: 'build' };
  const code = 'const x = require("./extra.js"); console.log(x.toHex(x.Xxh128.withSeed().update("abc").digest(), 128))';
  function layout(files) {
    const dir = tempDir('xxhash-loader-');
    copyLoader(dir);
    fs.copyFileSync(path.join(root, 'extra.js'), path.join(dir, 'extra.js'));
    fs.cpSync(path.join(root, 'lib'), path.join(dir, 'lib'), { recursive: true });
    for (const [place, which] of Object.entries(files)) {
      for (const [addon, content] of Object.entries(which)) {
        const file = path.join(dir, places[place], `${addon}.node`);
        fs.mkdirSync(path.dirname(file), { recursive: true });
        if (content === 'the add-on') fs.copyFileSync(path.join(root, 'build', `${addon}.node`), file);
        else fs.writeFileSync(file, content);
      }
    }
    return runNode({ code, cwd: dir });
  }

  it('prefers the prebuilt binaries, and falls back to the local build of the one that does not load', () => {
    const both = { xxhash: 'the add-on', xxhash_extra: 'the add-on' };
    for (const files of [{ prebuilt: both, build: { xxhash: 'junk', xxhash_extra: 'junk' } },
      { prebuilt: { xxhash: 'the add-on', xxhash_extra: 'junk' }, build: { xxhash_extra: 'the add-on' } }]) {
      const child = layout(files);
      assert.equal(child.status, 0, child.stderr);
      assert.equal(child.stdout.trim(), '06b05ab6733a618578af5f94892f3950');
    }
  });

  it('names its own add-on when it is not there', () => {
    const child = layout({ prebuilt: { xxhash: 'the add-on' } });
    assert.equal(child.status, 1);
    assert.match(child.stderr, /xxhash add-on not built: .*prebuilds\/[^/]+\/xxhash_extra\.node.*build\/xxhash_extra\.node/);
    assert.match(child.stderr, /Run `npm rebuild xxhash-napi` in your project/);
  });
});

describe('type declarations', () => {
  const tsc = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc');
  it('compile every documented use and refuse the misuses', { skip: !fs.existsSync(tsc) && 'typescript not installed' }, () => {
    node([tsc, '-p', path.join(__dirname, 'types', 'tsconfig.json')], root);
  });
});

describe('packed tarball', () => {
  it('ships the prebuilt add-ons with the licences of the code in them, and the sources; no build output, tests or benchmarks', () => {
    const listing = tarballListing();
    for (const file of [...SHIPPED_PLATFORMS.flatMap((p) => [`prebuilds/${p}/xxhash.node`, `prebuilds/${p}/xxhash_extra.node`]),
      'prebuilds/licenses/mimalloc.txt', 'prebuilds/licenses/xxHash.txt', 'LICENSE', 'src/lib/entry.cc', 'CMakeLists.txt',
      'scripts/install.js', 'scripts/build.js', 'extra.js', 'extra.mjs', 'extra.d.ts', 'loader.js']) {
      assert.ok(listing.includes(`package/${file}`), `${file} shipped`);
    }
    assert.deepEqual(listing.filter((f) => /^package\/(build|test|bench)\/|\.partial-/.test(f)), []);
    assert.match(fs.readFileSync(path.join(unpacked(), 'prebuilds', 'licenses', 'mimalloc.txt'), 'utf8'), /^MIT License$/m);
    assert.match(fs.readFileSync(path.join(unpacked(), 'prebuilds', 'licenses', 'xxHash.txt'), 'utf8'), /BSD 2-Clause License/);
    const manifest = JSON.parse(fs.readFileSync(path.join(unpacked(), 'package.json'), 'utf8'));
    assert.deepEqual(manifest.cpu, ['x64', 'arm64']);
    assert.ok(manifest.dependencies['node-api-headers'], 'node_api.h comes from a dependency');
  });

  // What a user's machine may well lack: no compiler, CMake or make (each is
  // replaced by a stand-in that records its call and fails, as are the
  // package managers), and no mimalloc at run time.
  const bareMachine = () => ({
    standIns: [...commandsOnPath(BUILD_TOOLS), ...PACKAGE_MANAGERS],
    hide: packageFiles(['libmimalloc2.0'], (f) => /libmimalloc\.so/.test(f)),
  });
  // Run in the namespace: the hidden runtime library must be gone, by its
  // own path and by the /lib one the loader's cache may give.
  const control = (files) => ['-e', `const fs = require('node:fs'); const files = ${JSON.stringify(files)};` +
    "console.log(files.some((f) => fs.existsSync(f) || fs.existsSync(f.replace(/^\\/usr\\/lib\\//, '/lib/'))) ? 'present' : 'hidden')"];

  for (const unprivileged of [false, true]) {
    it(`installs on a bare machine as ${unprivileged ? 'an unprivileged user' : 'root'}, offline, building nothing and ` +
      'calling no package manager, and works from CommonJS and ESM', (t) => {
      const layout = bareMachine();
      const report = installInNamespace({
        tarballFile: tarball(),
        layout,
        unprivileged,
        checks: [
          ['node', '-e', hash128],
          ['node', '--input-type=module', '-e', bothSystems],
          ['node', '--input-type=module', '-e', extraBothSystems],
          ['node', ...control(layout.hide)],
        ],
      });
      assert.equal(report.status, 0, report.output);
      t.diagnostic(`npm install took ${report.seconds.toFixed(2)} s`);
      assert.deepEqual(report.results.map((r) => r.stdout),
        ['6b05ab6733a618578af5f94892f3950', 'true 32d153ff 44bc2cf5ad770999', EXTRA_OUT, 'hidden'],
        report.results.map((r) => r.stderr).join('\n'));
      assert.equal(report.calls, '', 'a build tool or package manager was called');
      assert.equal(report.built, null, 'built from source');
    });
  }

  // Copies of `files` (from /usr) under a new prefix, a pkg-config file
  // among them (`pc`) pointing there.
  function movedPrefix(files) {
    const prefix = tempDir('xxhash-prefix-');
    fs.chmodSync(prefix, 0o755);
    for (const file of files) {
      const to = path.join(prefix, path.relative('/usr', file));
      fs.mkdirSync(path.dirname(to), { recursive: true });
      if (file.endsWith('.pc')) fs.writeFileSync(to, fs.readFileSync(file, 'utf8').replace(/^prefix=.*$/m, `prefix=${prefix}`));
      else fs.cpSync(file, to, { verbatimSymlinks: true });
    }
    const pc = files.find((f) => f.endsWith('.pc'));
    return { prefix, moved: files, pc: pc && path.join(prefix, path.relative('/usr', pc)) };
  }

  // Where no prebuilt add-on fits, the install builds from source, and says
  // what to install when a piece is missing.
  const sourceCases = [
    {
      name: 'without CMake, fails naming it, with the command for each distribution',
      hide: () => commandsOnPath(/^cmake$/),
      check: (report) => {
        assert.notEqual(report.status, 0);
        const text = report.output.replace(/^npm error /gm, '');
        assert.match(text, /needs what this machine lacks:\n {2}- CMake\n\(/);
        for (const command of ['sudo apt-get install cmake ', 'sudo dnf install cmake ', 'sudo apk add cmake ', 'sudo pacman -S --needed cmake ']) {
          assert.ok(text.includes(command), command);
        }
        assert.match(text, /then install xxhash-napi again \(`npm rebuild xxhash-napi` re-runs the build where it is installed/);
      },
    },
    {
      name: "without mimalloc's development files, fails naming mimalloc",
      hide: () => packageFiles(['libmimalloc-dev', 'libmimalloc2.0'], (f) => !f.startsWith('/usr/share/')),
      check: (report) => {
        assert.notEqual(report.status, 0);
        const text = report.output.replace(/^npm error /gm, '');
        assert.match(text, /needs what this machine lacks:\n {2}- mimalloc \(its header and library\)\nInstall it/);
        assert.match(text, /sudo apt-get install libmimalloc-dev\n.*sudo dnf install mimalloc-devel\n/);
      },
    },
    {
      name: 'with everything there, builds it and works',
      hide: () => [],
      checks: [['node', '-e', hash128], ['node', '--input-type=module', '-e', extraBothSystems]],
      check: (report) => {
        assert.equal(report.status, 0, report.output);
        assert.ok(report.built && report.built.includes('xxhash.node') && report.built.includes('xxhash_extra.node'),
          'built from source');
        assert.deepEqual(report.results.map((r) => r.stdout), ['6b05ab6733a618578af5f94892f3950', EXTRA_OUT]);
      },
    },
    {
      // Not only where Debian puts them: xxHash found through pkg-config
      // alone, mimalloc through CMake's package search alone.
      name: 'with xxHash and mimalloc under other prefixes, finds them through pkg-config and CMake, and builds',
      prepare: () => {
        const xxhash = movedPrefix(packageFiles(['libxxhash-dev'], (f) => /\/include\/|\.pc$/.test(f)));
        const mimalloc = movedPrefix(packageFiles(['libmimalloc-dev', 'libmimalloc2.0'], (f) => !f.startsWith('/usr/share/')));
        return {
          hide: [...xxhash.moved, ...packageFiles(['libmimalloc-dev'], (f) => !f.startsWith('/usr/share/'))],
          env: { PKG_CONFIG_PATH: path.dirname(xxhash.pc), CMAKE_PREFIX_PATH: mimalloc.prefix },
        };
      },
      check: (report) => {
        assert.equal(report.status, 0, report.output);
        assert.ok(report.built && report.built.includes('xxhash.node'), 'built from source');
        assert.deepEqual(report.results.map((r) => r.stdout), ['6b05ab6733a618578af5f94892f3950']);
      },
    },
    {
      name: 'installed without its install step, the loader says to run npm rebuild, which builds it',
      hide: () => [],
      installFlags: ['--ignore-scripts'],
      checks: [['node', '-e', hash128], ['npm', 'rebuild', name], ['node', '-e', hash128]],
      check: (report) => {
        assert.equal(report.status, 0, report.output);
        const [before, rebuild, after] = report.results;
        assert.match(before.stderr, /xxhash add-on not built: .*Run `npm rebuild xxhash-napi` in your project/);
        assert.equal(rebuild.status, 0, rebuild.stderr);
        assert.equal(after.stdout, '6b05ab6733a618578af5f94892f3950', after.stderr);
        assert.ok(report.built && report.built.includes('xxhash.node'), 'built from source');
      },
    },
  ];
  describe('without a prebuilt add-on', () => {
    let sourceOnly;
    before(() => { sourceOnly = tarballWithout('prebuilds'); });
    for (const c of sourceCases) {
      it(c.name, () => {
        const { hide, env } = c.prepare ? c.prepare() : { hide: c.hide(), env: {} };
        const report = installInNamespace({
          tarballFile: sourceOnly,
          layout: { standIns: PACKAGE_MANAGERS, hide },
          env,
          installFlags: c.installFlags || [],
          checks: c.checks || [['node', '-e', hash128]],
        });
        c.check(report);
        assert.equal(report.calls, '', 'a package manager was called');
      });
    }
  });
});
