'use strict';
// The package as users get it: both module systems, the type declarations, and the packed tarball installed offline into empty projects
// on a machine without build tools, and from source where no prebuilt
// add-on fits.
const { describe, it, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const {
  SHIPPED_PLATFORMS, commandsOnPath, installInNamespace, packageFiles, platform, prebuiltAddon, tarball, tarballListing,
  tarballWithout, tempDir, unpacked,
} = require('./helpers/package.js');
const { assertCleanExit, runNode } = require('./helpers/child');
const { EXTRA, MODULE_KEYS, names } = require('./helpers/exports');
const { nativeOnly } = require('./helpers/backend');

const root = path.join(__dirname, '..');
const { name } = require('../package.json');

const NODE_MAJOR = Number(process.versions.node.split('.')[0]);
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
  import pkg, { ${MODULE_KEYS.join(', ')} } from '${name}';
  import { createRequire } from 'node:module';
  const cjs = createRequire(import.meta.url)('${name}');
  const same = pkg === cjs && ${MODULE_KEYS.map((n) => `${n} === cjs.${n}`).join(' && ')} &&
    typeof xxh3.Xxh3.withSeed === 'function';
  console.log(same, xxh32('abc').toString(16), new Xxh64().update('abc').digest().toString(16));
`;
const hash128 = `console.log(require('${name}').xxh3.xxh128('abc').toString(16))`;

// The same for xxhash-napi/extra, whose Xxh128 is its own add-on's class:
// every export of it (helpers/exports.js), imported by name.
const EXTRA_NAMES = names(EXTRA);
const extraBothSystems = `
  import extra, { ${EXTRA_NAMES.join(', ')} } from '${name}/extra';
  import { createRequire } from 'node:module';
  const cjs = createRequire(import.meta.url)('${name}/extra');
  const same = extra === cjs && ${EXTRA_NAMES.map((n) => `${n} === cjs.${n}`).join(' && ')};
  console.log(same, JSON.stringify(Object.keys(cjs)), toHex(Xxh128.withSeed().update('abc').digest(), 128));
`;
const EXTRA_OUT = `true ${JSON.stringify(EXTRA_NAMES)} 06b05ab6733a618578af5f94892f3950`;

describe('module systems', () => {
  it('import gives the same exports object, functions and classes as require', () => {
    assert.equal(node(['--input-type=module', '-e', bothSystems], root), 'true 32d153ff 44bc2cf5ad770999');
  });

  it('xxhash-napi/extra: import gives what require gives', () => {
    assert.equal(node(['--input-type=module', '-e', extraBothSystems], root), EXTRA_OUT);
  });
});

// The loader's choice of file and its errors: test/loader.test.js.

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
      'scripts/build.js', 'lib/backend/loader.js', 'lib/backend/native-file.js', 'extra.js', 'extra.mjs', 'extra.d.ts',
      'wasm/backend.js', 'prebuilds/wasm/xxhash.wasm', 'prebuilds/wasm/checksum.wasm',
      'web/index.mjs', 'web/extra.mjs', 'web/workerd/index.mjs', 'web/gen/extra.mjs', 'web/gen/xxhash-wasm.mjs', 'web/gen/xxhash.wasm',
      ...SHIPPED_PLATFORMS.map((p) => `prebuilds/${p}/checksums.json`)]) {
      assert.ok(listing.includes(`package/${file}`), `${file} shipped`);
    }
    assert.deepEqual(listing.filter((f) => /^package\/(build|test|bench)\/|\.partial-/.test(f)), []);
    assert.match(fs.readFileSync(path.join(unpacked(), 'prebuilds', 'licenses', 'mimalloc.txt'), 'utf8'), /^MIT License$/m);
    assert.match(fs.readFileSync(path.join(unpacked(), 'prebuilds', 'licenses', 'xxHash.txt'), 'utf8'), /BSD 2-Clause License/);
    const manifest = JSON.parse(fs.readFileSync(path.join(unpacked(), 'package.json'), 'utf8'));
    // The WebAssembly build runs wherever no prebuilt binary fits.
    assert.equal(manifest.os, undefined);
    assert.equal(manifest.cpu, undefined);
    assert.ok(manifest.dependencies['node-api-headers'], 'node_api.h comes from a dependency');
    // npm 11, pnpm 10 and Bun run no dependency's install scripts: the
    // package must need none.
    assert.deepEqual(['preinstall', 'install', 'postinstall', 'prepare'].filter((k) => manifest.scripts && manifest.scripts[k]), []);
    assert.ok(!listing.includes('package/binding.gyp'), 'a binding.gyp makes npm run node-gyp at install');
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

  // npm 11's defaults, as a user has them; and --ignore-scripts, as careful
  // users and CI set it.
  const installs = [false, true].flatMap((unprivileged) => [[], ['--ignore-scripts']].map((flags) => ({ unprivileged, flags })));
  for (const { unprivileged, flags } of installs) {
    it(`installs on a bare machine as ${unprivileged ? 'an unprivileged user' : 'root'}${flags.length ? ` with ${flags}` : ''}, ` +
      'offline, building nothing, running no script and calling no package manager, and works from CommonJS and ESM', (t) => {
      const layout = bareMachine();
      const report = installInNamespace({
        tarballFile: tarball(),
        layout,
        unprivileged,
        installFlags: flags,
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
      // npm names each package whose install scripts it skipped.
      assert.doesNotMatch(report.output, /install scripts|allowScripts|xxhash-napi@/i, 'npm said something of our package');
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

  // Where no prebuilt add-on fits, installing builds nothing; loading says
  // what to run, and that command builds from source, or says what to
  // install when a piece is missing.
  const BUILD_COMMAND = ['node', 'node_modules/xxhash-napi/scripts/build.js'];
  const sourceCases = [
    {
      name: 'without CMake, the build fails naming it, with the command for each distribution',
      hide: () => commandsOnPath(/^cmake$/),
      check: ([, build]) => {
        assert.equal(build.status, 1);
        assert.match(build.stderr, /needs what this machine lacks:\n {2}- CMake\n\(/);
        for (const command of ['sudo apt-get install cmake ', 'sudo dnf install cmake ', 'sudo apk add cmake ', 'sudo pacman -S --needed cmake ']) {
          assert.ok(build.stderr.includes(command), command);
        }
        assert.match(build.stderr, /then run this build again: node ".*\/node_modules\/xxhash-napi\/scripts\/build\.js"/);
      },
    },
    {
      name: "without mimalloc's development files, the build fails naming mimalloc",
      hide: () => packageFiles(['libmimalloc-dev', 'libmimalloc2.0'], (f) => !f.startsWith('/usr/share/')),
      check: ([, build]) => {
        assert.equal(build.status, 1);
        assert.match(build.stderr, /needs what this machine lacks:\n {2}- mimalloc \(its header and library\)\nInstall it/);
        assert.match(build.stderr, /sudo apt-get install libmimalloc-dev\n.*sudo dnf install mimalloc-devel\n/);
      },
    },
    {
      name: 'with everything there, the command the load error names builds it, and it then works from both module systems',
      hide: () => [],
      checks: [['node', '-e', hash128], BUILD_COMMAND, ['node', '-e', hash128], ['node', '--input-type=module', '-e', extraBothSystems]],
      check: ([before, build, after, extra], report) => {
        const named = /To build it from source, run `node "(.*)"`/.exec(before.stderr);
        assert.ok(named, before.stderr);
        assert.match(named[1], /\/node_modules\/xxhash-napi\/scripts\/build\.js$/);
        assert.equal(build.status, 0, build.stderr);
        assert.equal(after.stdout, '6b05ab6733a618578af5f94892f3950', after.stderr);
        assert.equal(extra.stdout, EXTRA_OUT, extra.stderr);
        assert.ok(report.built && report.built.includes('xxhash.node') && report.built.includes('xxhash_extra.node'),
          'built from source');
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
      check: ([, build, after]) => {
        assert.equal(build.status, 0, build.stderr);
        assert.equal(after.stdout, '6b05ab6733a618578af5f94892f3950', after.stderr);
      },
    },
  ];
  describe('without a prebuilt add-on', { skip: nativeOnly('the add-on built from source') }, () => {
    let sourceOnly;
    before(() => { sourceOnly = tarballWithout('prebuilds'); });
    for (const c of sourceCases) {
      it(c.name, () => {
        const { hide, env } = c.prepare ? c.prepare() : { hide: c.hide(), env: {} };
        const report = installInNamespace({
          tarballFile: sourceOnly,
          layout: { standIns: PACKAGE_MANAGERS, hide },
          env,
          checks: c.checks || [['node', '-e', hash128], BUILD_COMMAND, ['node', '-e', hash128]],
        });
        assert.equal(report.status, 0, report.output);
        assert.equal(report.results[0].status, 1, 'loads before it is built');
        assert.match(report.results[0].stderr, /no xxhash-napi add-on for linux-x64/);
        c.check(report.results, report);
        assert.equal(report.calls, '', 'a package manager was called');
      });
    }
  });
});
