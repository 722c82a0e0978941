'use strict';
// The user's side of the web build, laid out in a scratch folder: a project
// whose node_modules/xxhash-napi holds the package's shipped files (those
// package.json's `files` lists, less the native build's), the apps it builds
// and the pages that run them, all served from one folder.
//
//   makeScratch()    { dir, app, pkg }: dir is what the server serves
//                    (/vectors.json, /pkg/... the package, /harness/... the
//                    checks, /unbundled/ a page importing /pkg/web/*.mjs)
//   APPS             the apps a bundler builds: 'conformance' (every check),
//                    'everything' (all exports, for its size), 'small'
//                    (xxh64 and xxh32 alone, tree-shaken)
//   entryFor(scratch, app, bundler)  the entry file of `app` for `bundler`
//   workerEntry(scratch)  a workerd module serving the checks' JSON
//   inlinesWasm(dir)  whether a build's scripts hold the WebAssembly module
//                    (its magic number, base64 at the start of a string)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const HARNESS = ['conformance.mjs', 'errors.mjs', 'web-checks.mjs', 'run-all.mjs', 'show.mjs'];
// What a browser build never reaches, and the largest parts of the package.
const NATIVE_ONLY = new Set(['prebuilds/', 'src/', 'cmake/', 'CMakeLists.txt', 'scripts/build.js', 'examples/xxhsum.js']);

function copyPackage(to) {
  const pkg = JSON.parse(fs.readFileSync(path.join(ROOT, 'package.json'), 'utf8'));
  fs.mkdirSync(to, { recursive: true });
  fs.copyFileSync(path.join(ROOT, 'package.json'), path.join(to, 'package.json'));
  for (const entry of pkg.files || []) {
    if (NATIVE_ONLY.has(entry) || !fs.existsSync(path.join(ROOT, entry))) continue;
    fs.cpSync(path.join(ROOT, entry), path.join(to, entry), { recursive: true });
  }
  return pkg;
}

const UNBUNDLED = `<!doctype html>
<meta charset="utf-8">
<script type="module">
import * as main from '/pkg/web/index.mjs';
import * as extra from '/pkg/web/extra.mjs';
import { runAll } from '/harness/run-all.mjs';
globalThis.xxhResult = fetch('/vectors.json').then((r) => r.json()).then((fixture) => runAll({ main, extra, fixture }));
</script>
`;

function makeScratch() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-web-'));
  const app = path.join(dir, 'app');
  const pkg = path.join(app, 'node_modules', 'xxhash-napi');
  const manifest = copyPackage(pkg);
  fs.symlinkSync(pkg, path.join(dir, 'pkg'));
  fs.mkdirSync(path.join(dir, 'harness'));
  for (const file of HARNESS) {
    fs.copyFileSync(path.join(__dirname, file), path.join(dir, 'harness', file));
    fs.copyFileSync(path.join(__dirname, file), path.join(app, file));
  }
  fs.copyFileSync(path.join(ROOT, 'test', 'fixtures', 'vectors.json'), path.join(dir, 'vectors.json'));
  fs.copyFileSync(path.join(ROOT, 'test', 'fixtures', 'vectors.json'), path.join(app, 'vectors.json'));
  fs.mkdirSync(path.join(dir, 'unbundled'));
  fs.writeFileSync(path.join(dir, 'unbundled', 'index.html'), UNBUNDLED);
  return { dir, app, pkg, shipsWeb: (manifest.files || []).some((f) => /^web\/?$/.test(f)), remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// Rollup resolves no package without a plugin: its apps name the file.
const importsOf = (bundler) => (bundler === 'rollup'
  ? { main: './node_modules/xxhash-napi/web/index.mjs', extra: './node_modules/xxhash-napi/web/extra.mjs' }
  : { main: 'xxhash-napi', extra: 'xxhash-napi/extra' });

const APPS = {
  conformance: (s) => `import * as main from '${s.main}';
import * as extra from '${s.extra}';
import { runAll } from './run-all.mjs';
globalThis.xxhResult = fetch('/vectors.json').then((r) => r.json()).then((fixture) => runAll({ main, extra, fixture }));
`,
  everything: (s) => `import * as main from '${s.main}';
import * as extra from '${s.extra}';
globalThis.xxhResult = Promise.resolve({ names: [...Object.keys(main), ...Object.keys(extra)].sort(), hex: extra.hash('abc', 'xxh128', { encoding: 'hex' }) });
`,
  small: (s) => `import { xxh64, xxh32 } from '${s.main}';
globalThis.xxhResult = Promise.resolve([String(xxh64('abc')), String(xxh32('abc'))]);
`,
};

function entryFor(scratch, app, bundler) {
  const file = path.join(scratch.app, `${app}-${bundler}.mjs`);
  fs.writeFileSync(file, APPS[app](importsOf(bundler)));
  return file;
}

function workerEntry(scratch) {
  const file = path.join(scratch.app, 'worker.mjs');
  fs.writeFileSync(file, `import * as main from 'xxhash-napi';
import * as extra from 'xxhash-napi/extra';
import fixture from './vectors.json';
import { runAll } from './run-all.mjs';
export default {
  async fetch() {
    return Response.json({ ...(await runAll({ main, extra, fixture })), hadBuffer: typeof globalThis.Buffer !== 'undefined' });
  },
};
`);
  return file;
}

function inlinesWasm(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).some((e) => (e.isDirectory()
    ? inlinesWasm(path.join(dir, e.name))
    : /\.m?js$/.test(e.name) && fs.readFileSync(path.join(dir, e.name), 'latin1').includes('AGFzbQ')));
}

module.exports = { APPS, entryFor, inlinesWasm, makeScratch, workerEntry };
