'use strict';
// The loader (lib/backend/) against damaged installs: a scratch copy of the
// package's files with its add-ons in build/ or prebuilds/linux-x64/ (with
// their checksums, from the system's xxhsum), one of them damaged, loaded in
// a child. Every case must leave the child alive; which backend each add-on
// came from, the one warning (or none) and, under XXHASH_NAPI_BACKEND=native,
// the error are what the child reports.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const { tempDir } = require('./helpers/package.js');
const { assertCleanExit, lastJson, runNode, ROOT } = require('./helpers/child');
const { nativeOnly } = require('./helpers/backend');

const NODE_MAJOR = Number(process.versions.node.split('.')[0]);
const ADDONS = ['xxhash', 'xxhash_extra'];
const PREBUILT = path.join('prebuilds', 'linux-x64');
const WASM = path.join('prebuilds', 'wasm', 'xxhash.wasm');
const CHECKSUM_WASM = path.join('prebuilds', 'wasm', 'checksum.wasm');
const { version } = require('../package.json');
const glibcX64 = process.platform === 'linux' && process.arch === 'x64' &&
  Boolean(process.report.getReport().header.glibcVersionRuntime);
const skip = nativeOnly('the native add-ons and their files') || (!glibcX64 && 'the cases lay out linux-x64 glibc files');

// The add-on as built from source, and the WebAssembly modules: the
// backend's, and the hash the loader checks prebuilt add-ons with.
const addon = (name) => fs.readFileSync(path.join(ROOT, 'build', `${name}.node`));
const wasmModule = () => fs.readFileSync(path.join(ROOT, 'build', 'xxhash.wasm'));
const checksumModule = () => fs.readFileSync(path.join(ROOT, 'build', 'checksum.wasm'));

// XXH3-128 of `file` as the system's xxhsum gives it (its progress line on
// standard error left out).
const xxhsum128 = (file) => execFileSync('xxhsum', ['-H2', file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).split(/\s+/)[0];

// ---- damage, each a function of the good file's bytes ------------------------

// The file offset and size of ELF section `name` (64-bit, little-endian).
function section(bytes, name) {
  const shoff = Number(bytes.readBigUInt64LE(40));
  const [size, count, names] = [bytes.readUInt16LE(58), bytes.readUInt16LE(60), bytes.readUInt16LE(62)];
  const header = (i) => shoff + i * size;
  const strings = Number(bytes.readBigUInt64LE(header(names) + 24));
  for (let i = 0; i < count; i++) {
    const at = strings + bytes.readUInt32LE(header(i));
    if (bytes.toString('latin1', at, bytes.indexOf(0, at)) === name) {
      return { offset: Number(bytes.readBigUInt64LE(header(i) + 24)), size: Number(bytes.readBigUInt64LE(header(i) + 32)) };
    }
  }
  throw new Error(`no section ${name}`);
}

const copy = (bytes) => Buffer.from(bytes);
const DIRECTORY = Symbol('directory');
const DAMAGE = {
  truncated: (b) => b.subarray(0, b.length >> 1),
  empty: () => Buffer.alloc(0),
  random: (b) => Object.assign(crypto.randomBytes(b.length), { 0: 0x42 }),
  // Headers intact, relocations gone: what the system's loader dies of.
  relaZeroed: (b) => copy(b).fill(0, section(b, '.rela.dyn').offset, section(b, '.rela.dyn').offset + 4096),
  grown: (b) => Buffer.concat([b, Buffer.alloc(16)]),
  // e_machine EM_AARCH64: another CPU's build, as far as any reader can tell.
  arm64: (b) => { const c = copy(b); c.writeUInt16LE(183, 18); return c; },
  // What a musl build needs instead of glibc's libc.so.6: libc.so.
  musl: (b) => { const c = copy(b); c[c.indexOf('libc.so.6\0') + 7] = 0; return c; },
  // A PE header for x86-64, as a Windows DLL starts.
  windows: () => {
    const pe = Buffer.alloc(1024);
    pe.write('MZ', 0, 'latin1');
    pe.writeUInt32LE(0x80, 0x3c);
    pe.write('PE\0\0', 0x80, 'latin1');
    pe.writeUInt16LE(0x8664, 0x84);
    return pe;
  },
  directory: () => DIRECTORY,
  // Another version's build: its stamp says so; or no stamp at all.
  otherVersion: (b) => { const c = copy(b); const at = c.indexOf(`xxhash-napi build stamp: ${version}\0`); c.write('9', at + 25, 'latin1'); return c; },
  unstamped: (b) => { const c = copy(b); c.write('X', c.indexOf('xxhash-napi build stamp: '), 'latin1'); return c; },
};

// ---- the scratch package ------------------------------------------------------

const PACKAGE_FILES = ['package.json', 'index.js', 'index.mjs', 'extra.js', 'extra.mjs', 'lib', 'wasm'];

function write(file, bytes) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.rmSync(file, { force: true });
  if (bytes === DIRECTORY) fs.mkdirSync(file);
  else fs.writeFileSync(file, bytes);
}

// A copy of the package with its add-ons in `place` ('prebuilt', 'build' or
// 'both'; 'none' for neither) and then `files` ({ relative path: bytes or a
// function of the good file's bytes }) written over it. `wasm` and
// `checksum`: whether it ships the backend's module and the hash's.
function layout({ place = 'prebuilt', files = {}, wasm = true, checksum = wasm }) {
  const dir = tempDir('xxhash-loader-');
  for (const file of PACKAGE_FILES) fs.cpSync(path.join(ROOT, file), path.join(dir, file), { recursive: true });
  if (wasm) write(path.join(dir, WASM), wasmModule());
  if (checksum) write(path.join(dir, CHECKSUM_WASM), checksumModule());
  if (place === 'prebuilt' || place === 'both') {
    for (const name of ADDONS) write(path.join(dir, PREBUILT, `${name}.node`), addon(name));
    // The checksums as prebuild.js writes them, from another implementation.
    const manifest = {};
    for (const name of ADDONS) {
      const file = path.join(dir, PREBUILT, `${name}.node`);
      manifest[`${name}.node`] = { size: fs.statSync(file).size, xxh128: xxhsum128(file) };
    }
    fs.writeFileSync(path.join(dir, PREBUILT, 'checksums.json'), JSON.stringify(manifest));
  }
  if (place === 'build' || place === 'both') for (const name of ADDONS) write(path.join(dir, 'build', `${name}.node`), addon(name));
  for (const [file, content] of Object.entries(files)) {
    const target = path.join(dir, file);
    const good = fs.existsSync(target) && fs.statSync(target).isFile() ? fs.readFileSync(target) : null;
    write(target, typeof content === 'function' ? content(good) : content);
  }
  return dir;
}

// What the child reports: each add-on's backend, the extra module's
// `backend`, two hashes, or the error; and every warning it got (but Node's
// own of experimental features).
const REPORT = `
  const warnings = [];
  process.on('warning', (w) => { if (w.name !== 'ExperimentalWarning') warnings.push({ code: w.code, message: w.message }); });
  const brief = (e) => e && { code: e.code, message: e.message, path: e.path, expected: e.expected, got: e.got,
    cause: e.cause && { code: e.cause.code, path: e.cause.path, message: e.cause.message } };
  let out = {};
  try {
    const m = require('./index.js');
    out.hash = m.xxh32('abc').toString(16);
    const x = require('./lib/backend/extra.js');
    out.h128 = x.addon.Xxh128.withSeed().update('abc').digest().toString(16);
    out.backend = x.backend;
  } catch (e) {
    out.error = brief(e);
  }
  const { backendOf } = require('./lib/backend/loader.js');
  out.main = backendOf('xxhash');
  out.extra = backendOf('xxhash_extra');
  setImmediate(() => console.log(JSON.stringify({ ...out, warnings })));`;

function run(dir, { env = {}, args = [] } = {}) {
  const child = runNode({ args, code: REPORT, cwd: dir, env: { XXHASH_NAPI_BACKEND: undefined, ...env } });
  assertCleanExit(child);
  return lastJson(child);
}

const HASHES = { hash: '32d153ff', h128: '6b05ab6733a618578af5f94892f3950' };
const at = (place, name) => path.join(place === 'build' ? 'build' : PREBUILT, `${name}.node`);

// One damaged install each: where, which add-on, what is done to it, and the
// code it must be warned with (and thrown with under XXHASH_NAPI_BACKEND=native).
const DAMAGED = [
  ['a truncated prebuilt main add-on', 'prebuilt', 'xxhash', 'truncated', 'ERR_XXHASH_DAMAGED', /xxhash\.node truncated/],
  ['an empty prebuilt main add-on', 'prebuilt', 'xxhash', 'empty', 'ERR_XXHASH_DAMAGED', /xxhash\.node empty/],
  ['a prebuilt main add-on of random bytes', 'prebuilt', 'xxhash', 'random', 'ERR_XXHASH_DAMAGED', /not an ELF shared library/],
  ['a prebuilt main add-on with 4 KiB zeroed inside .rela.dyn', 'prebuilt', 'xxhash', 'relaZeroed', 'ERR_XXHASH_DAMAGED',
    /xxhash\.node has XXH3-128 [0-9a-f]{32}, where .*checksums\.json says [0-9a-f]{32}/],
  ['a prebuilt main add-on 16 bytes longer than its checksum says', 'prebuilt', 'xxhash', 'grown', 'ERR_XXHASH_DAMAGED',
    /xxhash\.node is \d+ bytes, where .*checksums\.json says \d+/],
  ["another CPU's build of the main add-on", 'prebuilt', 'xxhash', 'arm64', 'ERR_XXHASH_WRONG_CPU', /built for arm64, not for this x64 CPU/],
  ['a musl build in the glibc folder', 'prebuilt', 'xxhash', 'musl', 'ERR_XXHASH_WRONG_PLATFORM', /built for musl, not for this glibc system/],
  ['a Windows DLL in the glibc folder', 'prebuilt', 'xxhash', 'windows', 'ERR_XXHASH_WRONG_PLATFORM', /a Windows DLL/],
  ['a directory in place of the main add-on', 'prebuilt', 'xxhash', 'directory', 'ERR_XXHASH_DAMAGED', /xxhash\.node is a directory/],
  ['a build/ main add-on of another version', 'build', 'xxhash', 'otherVersion', 'ERR_XXHASH_STALE',
    new RegExp(`build/xxhash\\.node is stale: built from version 9${version.slice(1).replace(/\./g, '\\.')}, and this package is`)],
  ['a build/ main add-on with no version stamp', 'build', 'xxhash', 'unstamped', 'ERR_XXHASH_STALE', /carries no version stamp/],
  ['a build/ extra add-on of an older tree, lacking exports', 'build', 'xxhash_extra', () => addon('xxhash'), 'ERR_XXHASH_LOAD_FAILED',
    /build\/xxhash_extra\.node lacks encoded\.xxh32, .*Hasher, .*hashFileBatch, fileBuffers/],
  ['a truncated prebuilt extra add-on alone', 'prebuilt', 'xxhash_extra', 'truncated', 'ERR_XXHASH_DAMAGED', /xxhash_extra\.node truncated/],
  ['a prebuilt extra add-on alone with 4 KiB zeroed inside .rela.dyn', 'prebuilt', 'xxhash_extra', 'relaZeroed', 'ERR_XXHASH_DAMAGED',
    /xxhash_extra\.node has XXH3-128/],
  ['a directory in place of the prebuilt extra add-on', 'prebuilt', 'xxhash_extra', 'directory', 'ERR_XXHASH_DAMAGED',
    /xxhash_extra\.node is a directory/],
].map(([name, place, which, damage, code, message]) => ({
  name, place, which, code, message, files: { [at(place, which)]: typeof damage === 'function' ? damage : DAMAGE[damage] },
}));

describe('a damaged install', { skip }, () => {
  it('the fixture is real: 4 KiB zeroed inside .rela.dyn kills a process that loads it unchecked', () => {
    const dir = layout({ files: { [at('prebuilt', 'xxhash')]: DAMAGE.relaZeroed } });
    const child = runNode({ code: `require(${JSON.stringify(path.join(dir, at('prebuilt', 'xxhash')))})` });
    assert.ok(child.status !== 0 || child.signal !== null, child.tail);
  });

  for (const c of DAMAGED) {
    describe(c.name, () => {
      const extraOnly = c.which === 'xxhash_extra';
      it(`loads, ${extraOnly ? 'the extra add-on from wasm (mixed)' : 'on wasm'}, with one warning, ${c.code}, naming the file`, () => {
        const got = run(layout(c));
        assert.deepEqual({ hash: got.hash, h128: got.h128 }, HASHES, JSON.stringify(got.error));
        assert.deepEqual([got.main, got.extra, got.backend], extraOnly ? ['native', 'wasm', 'mixed'] : ['wasm', 'wasm', 'wasm']);
        assert.equal(got.warnings.length, 1, JSON.stringify(got.warnings));
        assert.equal(got.warnings[0].code, c.code);
        assert.match(got.warnings[0].message, c.message);
        assert.match(got.warnings[0].message, /Running on the WebAssembly backend instead\.$/);
      });

      it(`throws ${c.code}, with the path, under XXHASH_NAPI_BACKEND=native`, () => {
        const got = run(layout(c), { env: { XXHASH_NAPI_BACKEND: 'native' } });
        assert.ok(got.error, 'threw');
        assert.equal(got.error.code, c.code);
        assert.match(got.error.message, c.message);
        assert.ok(got.error.path.endsWith(at(c.place, c.which)), got.error.path);
        assert.equal(got.main, extraOnly ? 'native' : undefined);
        assert.deepEqual(got.warnings, []);
      });
    });
  }

  it('a checksum mismatch carries the expected and the found XXH3-128, the found one as xxhsum gives it', () => {
    const dir = layout({ files: { [at('prebuilt', 'xxhash')]: DAMAGE.relaZeroed } });
    const got = run(dir, { env: { XXHASH_NAPI_BACKEND: 'native' } });
    const file = path.join(dir, at('prebuilt', 'xxhash'));
    const manifest = JSON.parse(fs.readFileSync(path.join(dir, PREBUILT, 'checksums.json'), 'utf8'));
    assert.equal(got.error.expected, manifest['xxhash.node'].xxh128);
    assert.equal(got.error.got, xxhsum128(file));
  });

  it('a stale build/ add-on gives way to a good prebuilt one, still native, with one warning naming both', () => {
    const got = run(layout({ place: 'both', files: { [at('build', 'xxhash')]: DAMAGE.otherVersion, [at('build', 'xxhash_extra')]: DAMAGE.unstamped } }));
    assert.deepEqual([got.main, got.extra, got.backend, got.hash], ['native', 'native', 'native', HASHES.hash]);
    assert.equal(got.warnings.length, 1, JSON.stringify(got.warnings));
    assert.equal(got.warnings[0].code, 'ERR_XXHASH_STALE');
    assert.match(got.warnings[0].message, /build\/xxhash\.node is stale.*Running .*prebuilds\/linux-x64\/xxhash\.node instead\.$/);
  });

  it('names each file and its fault when neither native file loads, in one warning', () => {
    const got = run(layout({ place: 'both', files: { [at('build', 'xxhash')]: DAMAGE.unstamped, [at('prebuilt', 'xxhash')]: DAMAGE.arm64 } }));
    assert.deepEqual([got.main, got.backend], ['wasm', 'wasm']);
    assert.equal(got.warnings.length, 1);
    assert.equal(got.warnings[0].code, 'ERR_XXHASH_LOAD_FAILED');
    assert.match(got.warnings[0].message, /build\/xxhash\.node is stale.*; .*prebuilds\/linux-x64\/xxhash\.node built for arm64/);
  });

  it('a prebuilt add-on with no checksum is not loaded', () => {
    const dir = layout({});
    fs.rmSync(path.join(dir, PREBUILT, 'checksums.json'));
    const got = run(dir, { env: { XXHASH_NAPI_BACKEND: 'native' } });
    assert.equal(got.error.code, 'ERR_XXHASH_DAMAGED');
    assert.match(got.error.message, /xxhash\.node cannot be checked: .*checksums\.json is missing/);
  });
});

describe('a broken WebAssembly module', { skip }, () => {
  const broken = { [WASM]: (b) => b.subarray(0, b.length >> 1) };

  it('forced, throws ERR_XXHASH_DAMAGED with its path, not a bare CompileError', () => {
    for (const [what, files] of [['truncated', broken], ['a directory', { [WASM]: DIRECTORY }]]) {
      const got = run(layout({ place: 'none', files }), { env: { XXHASH_NAPI_BACKEND: 'wasm' } });
      assert.equal(got.error.code, 'ERR_XXHASH_DAMAGED', what);
      assert.ok(got.error.path.endsWith(WASM), got.error.path);
      assert.match(got.error.message, new RegExp(`${WASM.replace(/\./g, '\\.')}`));
    }
  });

  it('after a native failure, the error is the native one, naming both, with the WebAssembly one as its cause', () => {
    const got = run(layout({ files: { ...broken, [at('prebuilt', 'xxhash')]: DAMAGE.truncated } }));
    assert.equal(got.error.code, 'ERR_XXHASH_DAMAGED');
    assert.match(got.error.message, /prebuilds\/linux-x64\/xxhash\.node truncated.*The WebAssembly fallback failed too: .*xxhash\.wasm/);
    assert.equal(got.error.cause.code, 'ERR_XXHASH_DAMAGED');
    assert.ok(got.error.cause.path.endsWith(WASM));
  });

  it('leaves a build/ add-on, which needs no checksum, loading alone and silently', () => {
    const got = run(layout({ place: 'build', files: broken }));
    assert.deepEqual([got.main, got.extra, got.backend, got.hash], ['native', 'native', 'native', HASHES.hash]);
    assert.deepEqual(got.warnings, []);
  });

  it("leaves a prebuilt add-on checked by the hash's own module, native, the backend never loaded", () => {
    const dir = layout({ files: broken });
    const child = runNode({ code: `require('./index.js'); const { backendOf } = require('./lib/backend/loader.js');
      console.log(JSON.stringify({ main: backendOf('xxhash'), backend: Object.keys(require.cache).some((f) => f.endsWith('/wasm/backend.js')) }))`,
    cwd: dir, env: { XXHASH_NAPI_BACKEND: undefined } });
    assertCleanExit(child);
    assert.deepEqual(lastJson(child), { main: 'native', backend: false });
  });
});

// The hash the prebuilt add-ons are checked with (prebuilds/wasm/checksum.wasm)
// missing or broken: the add-on is not loaded unchecked. Forced native, that
// is the error; otherwise the backend's module runs, with the warning.
describe('a missing or broken checksum module', { skip }, () => {
  const CASES = [
    ['missing', { checksum: false }, 'ERR_XXHASH_DAMAGED', /no WebAssembly module to check it with \(neither of .*build\/checksum\.wasm, .*prebuilds\/wasm\/checksum\.wasm exists\)/],
    ['truncated', { files: { [CHECKSUM_WASM]: (b) => b.subarray(0, b.length >> 1) } }, 'ERR_XXHASH_DAMAGED',
      /the WebAssembly module .*checksum\.wasm is damaged: /],
    ['a directory', { files: { [CHECKSUM_WASM]: DIRECTORY } }, 'ERR_XXHASH_DAMAGED', /the WebAssembly module .*checksum\.wasm is damaged: /],
    // A module, but not the hash: the backend's in its place.
    ['another module', { files: { [CHECKSUM_WASM]: () => wasmModule() } }, 'ERR_XXHASH_DAMAGED',
      /the WebAssembly module .*checksum\.wasm does not load: it has no xxh128/],
  ];
  for (const [what, options, code, message] of CASES) {
    it(`${what}: the prebuilt add-on cannot be checked, so is not loaded`, () => {
      const forced = run(layout(options), { env: { XXHASH_NAPI_BACKEND: 'native' } });
      assert.equal(forced.error && forced.error.code, code, JSON.stringify(forced));
      assert.match(forced.error.message, /xxhash\.node cannot be checked against .*checksums\.json: /);
      assert.match(forced.error.message, message);
      const fallback = run(layout(options));
      assert.deepEqual([fallback.main, fallback.hash, fallback.warnings.map((w) => w.code)], ['wasm', HASHES.hash, [code]]);
    });
  }
});

describe('a clean install', { skip }, () => {
  const CLEAN = [
    ['prebuilt add-ons: native, no warning', { place: 'prebuilt' }, [], {}, 'native'],
    ['add-ons built from source: native, no warning', { place: 'build' }, [], {}, 'native'],
    ['no native add-on for the platform: wasm, silently', { place: 'none' }, [], {}, 'wasm'],
    ['prebuilt add-ons under --no-addons: wasm, silently', { place: 'prebuilt' }, ['--no-addons'], {}, 'wasm'],
    ['prebuilt add-ons under the permission model: wasm, silently', { place: 'prebuilt' },
      [NODE_MAJOR >= 22 ? '--permission' : '--experimental-permission', '--allow-fs-read=*'], {}, 'wasm'],
    ['prebuilt add-ons with XXHASH_NAPI_BACKEND=wasm: wasm, silently', { place: 'prebuilt' }, [], { XXHASH_NAPI_BACKEND: 'wasm' }, 'wasm'],
  ];
  for (const [name, options, args, env, backend] of CLEAN) {
    it(name, { skip: args[0] && args[0].includes('permission') && NODE_MAJOR < 20 && 'no permission model' }, () => {
      const got = run(layout(options), { args, env });
      assert.deepEqual({ ...got, warnings: got.warnings }, { ...HASHES, main: backend, extra: backend, backend, warnings: [] });
    });
  }

  it('xxhash-napi/extra says mixed when its add-on alone fell back', () => {
    const dir = layout({ files: { [at('prebuilt', 'xxhash_extra')]: DAMAGE.truncated } });
    const child = runNode({ args: ['--no-warnings'], code: 'console.log(require("./extra.js").backend)', cwd: dir, env: { XXHASH_NAPI_BACKEND: undefined } });
    assertCleanExit(child);
    assert.equal(child.stdout.trim(), 'mixed');
  });
});

// Which file is taken, and what is thrown where nothing is: the native
// error, when the package has no WebAssembly module or the native backend is
// forced. Each case checks the hash the child got, or the error's code, its
// message and its cause's code.
describe('the choice of native file, and its errors', { skip }, () => {
  const BUILD = /To build it from source, run `node ".*scripts\/build\.js"`; it says what the build needs\./;
  const native = { XXHASH_NAPI_BACKEND: 'native' };
  const disabled = [/^native add-ons are disabled in this process/];
  const CASES = [
    { name: 'with no binary and no WebAssembly module, says which files it looked for and the command that builds one',
      layout: { place: 'none', wasm: false }, code: 'ERR_XXHASH_NOT_BUILT',
      message: [/none of .*build\/xxhash\.node, .*prebuilds\/linux-x64\/xxhash\.node exists/, BUILD] },
    { name: 'prefers a source build, so that a damaged prebuilt binary is never read, silently',
      layout: { place: 'both', files: { [at('prebuilt', 'xxhash')]: DAMAGE.relaZeroed } }, backend: 'native', warnings: [] },
    { name: 'goes on to the prebuilt binary when the source build is not a library, with a warning',
      layout: { place: 'both', files: { [at('build', 'xxhash')]: 'not a shared library' } }, backend: 'native',
      warnings: ['ERR_XXHASH_DAMAGED'] },
    { name: 'a damaged binary, forced native: the command that builds one', layout: { files: { [at('prebuilt', 'xxhash')]: DAMAGE.truncated } },
      env: native, code: 'ERR_XXHASH_DAMAGED', message: [/prebuilds\/linux-x64\/xxhash\.node truncated/, BUILD] },
    { name: 'says that add-ons are disabled, with no advice to build', layout: {}, args: ['--no-addons'], env: native,
      code: 'ERR_XXHASH_ADDONS_DISABLED', cause: 'ERR_DLOPEN_DISABLED', message: disabled, notMessage: /build/ },
    { name: 'says that add-ons are disabled under the permission model', layout: {}, env: native,
      args: [NODE_MAJOR >= 22 ? '--permission' : '--experimental-permission', '--allow-fs-read=*'],
      skip: NODE_MAJOR < 20 && `Node ${process.versions.node} has no permission model`,
      code: 'ERR_XXHASH_ADDONS_DISABLED', cause: 'ERR_DLOPEN_DISABLED', message: disabled },
    { name: 'refuses an unknown forced backend', layout: {}, env: { XXHASH_NAPI_BACKEND: 'fast' },
      code: 'ERR_XXHASH_BACKEND', message: [/XXHASH_NAPI_BACKEND must be 'native' or 'wasm', got "fast"/] },
    { name: 'loads the native add-on when it is forced', layout: {}, env: native, backend: 'native', warnings: [] },
  ];
  for (const c of CASES) {
    it(c.name, { skip: c.skip }, () => {
      const got = run(layout(c.layout), { args: c.args, env: c.env });
      if (c.backend) {
        assert.deepEqual([got.backend, got.hash, got.h128], [c.backend, HASHES.hash, HASHES.h128], JSON.stringify(got.error));
        assert.deepEqual(got.warnings.map((w) => w.code), c.warnings);
        return;
      }
      assert.equal(got.error.code, c.code, got.error.message);
      for (const pattern of c.message) assert.match(got.error.message, pattern);
      if (c.notMessage) assert.doesNotMatch(got.error.message, c.notMessage);
      if (c.cause) assert.equal(got.error.cause.code, c.cause);
    });
  }

  it('finds the extra add-on the same way, each add-on on its own; one missing beside the main one is named', () => {
    const dir = layout({ place: 'none' });
    write(path.join(dir, at('prebuilt', 'xxhash')), addon('xxhash'));
    write(path.join(dir, at('build', 'xxhash_extra')), addon('xxhash_extra'));
    fs.writeFileSync(path.join(dir, PREBUILT, 'checksums.json'),
      JSON.stringify({ 'xxhash.node': { size: fs.statSync(path.join(dir, at('prebuilt', 'xxhash'))).size, xxh128: xxhsum128(path.join(dir, at('prebuilt', 'xxhash'))) } }));
    const got = run(dir);
    assert.deepEqual([got.main, got.extra, got.h128, got.warnings], ['native', 'native', HASHES.h128, []]);
    fs.rmSync(path.join(dir, at('build', 'xxhash_extra')));
    const missing = run(dir, { env: native });
    assert.equal(missing.error.code, 'ERR_XXHASH_NOT_BUILT');
    assert.match(missing.error.message, /none of .*build\/xxhash_extra\.node, .*prebuilds\/linux-x64\/xxhash_extra\.node exists/);
    const warned = run(dir);
    assert.deepEqual([warned.backend, warned.warnings.map((w) => w.code)], ['mixed', ['ERR_XXHASH_NOT_BUILT']]);
  });
});

describe('the checksums the package ships', { skip }, () => {
  const { writeChecksums } = require('../lib/backend/checksums.js');

  it('are the files\' sizes and XXH3-128, as xxhsum gives them', () => {
    const dir = tempDir('xxhash-checksums-');
    for (const name of ADDONS) fs.writeFileSync(path.join(dir, `${name}.node`), addon(name));
    writeChecksums(dir, ADDONS.map((name) => `${name}.node`));
    const written = JSON.parse(fs.readFileSync(path.join(dir, 'checksums.json'), 'utf8'));
    for (const name of ADDONS) {
      const file = path.join(dir, `${name}.node`);
      assert.deepEqual(written[`${name}.node`],
        { size: fs.statSync(file).size, xxh128: xxhsum128(file) });
    }
  });

  // checksum.wasm has a stripe loop of its own past 240 bytes, and the file
  // is fed to it 32 KiB at a time: each length where XXH3 changes path, about
  // the edges of its 1 KiB blocks and 64-byte stripes (the last stripe
  // overlapping the one before, or not), and of the windows (the last stripe
  // reaching back into the window before).
  it('agree with xxhsum at every length where XXH3 or the reading changes course', () => {
    const LENGTHS = [0, 1, 3, 4, 8, 9, 16, 17, 128, 129, 240, 241, 255, 256, 1023, 1024, 1025, 1087, 1088, 1089,
      2047, 2048, 2049, 16 * 1024 + 63, 32 * 1024 - 1, 32 * 1024, 32 * 1024 + 1, 32 * 1024 + 63, 32 * 1024 + 64,
      32 * 1024 + 1025, 64 * 1024 + 17, 100_003, 270_000];
    const dir = tempDir('xxhash-checksum-lengths-');
    const names = LENGTHS.map((length) => {
      // Bytes that differ from stripe to stripe and block to block.
      const bytes = Buffer.alloc(length);
      for (let i = 0; i < length; i++) bytes[i] = (Math.imul(i + 1, 0x9e3779b1) >>> 13) & 0xff;
      fs.writeFileSync(path.join(dir, `${length}.bin`), bytes);
      return `${length}.bin`;
    });
    const written = writeChecksums(dir, names);
    const wrong = names.filter((name) => written[name].xxh128 !== xxhsum128(path.join(dir, name)));
    assert.deepEqual(wrong, []);
  });
});
