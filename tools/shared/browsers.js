'use strict';
// Real browsers and bundlers for the web build's checks and its benchmark.
//
//   BROWSERS                    { chromium, firefox }: each one's Debian
//                               package and executable
//   browserMissing(name)        why `name` cannot run here (null when it can):
//                               as root its Debian package is installed
//                               first (dev-packages.js), otherwise named
//   launch(name)                a headless puppeteer-core Browser: Chromium
//                               over CDP (--no-sandbox), Firefox over
//                               WebDriver BiDi
//   serve(dir)                  a static HTTP server over `dir` on 127.0.0.1:
//                               resolves with { url, close() }
//   BUNDLERS                    ['vite', 'esbuild', 'webpack', 'rollup']
//   bundlerMissing(bundler)     why `bundler` cannot run under this Node (not
//                               installed, or its engines field excludes
//                               this version), null when it can
//   bundle(bundler, entryFile, outDir)  a browser build of `entryFile`
//                               (whose folder holds its node_modules) into
//                               `outDir`, with the options a user would write
//                               and no more; resolves with { page, files }:
//                               `page` the HTML file (relative to outDir)
//                               that runs it, `files` each script's { name,
//                               bytes, gzip } sizes
//
// launch() and serve() depend on nothing else here.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');

const ROOT = path.resolve(__dirname, '..', '..');
const fromRoot = (request) => require(require.resolve(request, { paths: [ROOT] }));

const BROWSERS = {
  chromium: { pkg: 'chromium', exe: '/usr/bin/chromium' },
  firefox: { pkg: 'firefox-esr', exe: '/usr/lib/firefox-esr/firefox-esr' },
};

function browserMissing(name) {
  const entry = BROWSERS[name];
  if (!entry) return `unknown browser ${name}`;
  if (!fs.existsSync(entry.exe) && typeof process.getuid === 'function' && process.getuid() === 0) {
    // In a child: ensureDevPackages exits when apt-get fails, which here is a
    // reason to skip, not the end of the caller. Its output goes to stderr,
    // away from a test runner's stdout.
    const code = `require(${JSON.stringify(path.join(__dirname, 'dev-packages.js'))}).ensureDevPackages([${JSON.stringify(entry.pkg)}])`;
    spawnSync(process.execPath, ['-e', code], { stdio: ['ignore', 2, 2] });
  }
  if (!fs.existsSync(entry.exe)) return `${entry.exe} is missing: install Debian's ${entry.pkg} (apt-get install ${entry.pkg})`;
  try {
    fromRoot('puppeteer-core');
  } catch {
    return 'puppeteer-core is not installed (npm install installs the devDependencies)';
  }
  return null;
}

async function launch(name) {
  const puppeteer = fromRoot('puppeteer-core');
  const { exe } = BROWSERS[name];
  if (name === 'firefox') return puppeteer.launch({ browser: 'firefox', executablePath: exe, headless: true });
  return puppeteer.launch({ browser: 'chrome', executablePath: exe, headless: true, args: ['--no-sandbox'] });
}

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.json': 'application/json',
  '.wasm': 'application/wasm', '.map': 'application/json',
};

function serve(dir) {
  const top = path.resolve(dir);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    let file = path.join(top, decodeURIComponent(url.pathname));
    if (file !== top && !file.startsWith(top + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    fs.readFile(file, (error, body) => {
      if (error) {
        res.writeHead(404, { 'content-type': 'text/plain' }).end(`${url.pathname}: not here`);
        return;
      }
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream', 'cache-control': 'no-store' });
      res.end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}`, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

const BUNDLERS = ['vite', 'esbuild', 'webpack', 'rollup'];

// Whether this Node meets an engines range of the forms packages use here:
// '>=A.B.C', '^A.B.C', joined by '||'.
function meets(range, version = process.versions.node) {
  const v = version.split('.').map(Number);
  const atLeast = (w) => v[0] !== w[0] ? v[0] > w[0] : v[1] !== w[1] ? v[1] > w[1] : v[2] >= w[2];
  return range.split('||').some((alternative) => {
    const m = /^\s*(>=|\^)\s*(\d+)(?:\.(\d+))?(?:\.(\d+))?\s*$/.exec(alternative);
    if (!m) return true;
    const w = [Number(m[2]), Number(m[3] || 0), Number(m[4] || 0)];
    return m[1] === '^' ? v[0] === w[0] && atLeast(w) : atLeast(w);
  });
}

function bundlerMissing(bundler) {
  let manifest;
  try {
    manifest = fromRoot(`${bundler}/package.json`);
  } catch {
    return `${bundler} is not installed (npm install installs the devDependencies)`;
  }
  const range = manifest.engines && manifest.engines.node;
  return range && !meets(range) ? `${bundler} ${manifest.version} needs Node ${range}, this is ${process.version}` : null;
}

const scriptPage = (script, type) => `<!doctype html>\n<meta charset="utf-8">\n<script${type ? ` type="${type}"` : ''} src="./${script}"></script>\n`;

async function viteBuild(entryFile, outDir) {
  // An app as `npm create vite` lays it out: an HTML page that loads the entry.
  const dir = path.dirname(entryFile);
  const html = `${path.basename(entryFile, path.extname(entryFile))}.html`;
  fs.writeFileSync(path.join(dir, html), scriptPage(path.basename(entryFile), 'module'));
  const { build } = await import(require.resolve('vite', { paths: [ROOT] }));
  await build({
    // base './': the page is served from a folder of the test's server, not from its root.
    root: dir, configFile: false, logLevel: 'silent', base: './',
    build: { outDir, emptyOutDir: true, rolldownOptions: { input: path.join(dir, html) } },
  });
  return html;
}

async function esbuildBuild(entryFile, outDir) {
  await fromRoot('esbuild').build({
    entryPoints: [entryFile], bundle: true, format: 'esm', platform: 'browser', minify: true,
    outfile: path.join(outDir, 'bundle.js'), logLevel: 'silent', absWorkingDir: path.dirname(entryFile),
  });
  fs.writeFileSync(path.join(outDir, 'index.html'), scriptPage('bundle.js', 'module'));
  return 'index.html';
}

function webpackBuild(entryFile, outDir) {
  const webpack = fromRoot('webpack');
  return new Promise((resolve, reject) => {
    webpack({
      mode: 'production', target: 'web', context: path.dirname(entryFile), entry: entryFile,
      output: { path: outDir, filename: 'bundle.js' }, infrastructureLogging: { level: 'error' },
    }, (error, stats) => {
      if (error) return reject(error);
      if (stats.hasErrors()) return reject(new Error(stats.toString({ all: false, errors: true })));
      fs.writeFileSync(path.join(outDir, 'index.html'), scriptPage('bundle.js'));
      return resolve('index.html');
    });
  });
}

async function rollupBuild(entryFile, outDir) {
  const { rollup } = fromRoot('rollup');
  const warnings = [];
  const built = await rollup({ input: entryFile, onwarn: (w) => warnings.push(w) });
  // Without a resolver plugin a bare import stays external: the page would fail to load it.
  const unresolved = warnings.filter((w) => w.code === 'UNRESOLVED_IMPORT');
  if (unresolved.length > 0) throw new Error(`rollup left imports unresolved: ${unresolved.map((w) => w.exporter || w.message).join(', ')}`);
  await built.write({ file: path.join(outDir, 'bundle.js'), format: 'es' });
  await built.close();
  fs.writeFileSync(path.join(outDir, 'index.html'), scriptPage('bundle.js', 'module'));
  return 'index.html';
}

const BUILDS = { vite: viteBuild, esbuild: esbuildBuild, webpack: webpackBuild, rollup: rollupBuild };

function scripts(dir, under = '') {
  return fs.readdirSync(path.join(dir, under), { withFileTypes: true }).flatMap((e) => {
    const name = path.join(under, e.name);
    if (e.isDirectory()) return scripts(dir, name);
    if (!/\.m?js$/.test(e.name)) return [];
    const body = fs.readFileSync(path.join(dir, name));
    return [{ name, bytes: body.length, gzip: zlib.gzipSync(body, { level: 9 }).length }];
  });
}

async function bundle(bundler, entryFile, outDir) {
  if (!BUILDS[bundler]) throw new Error(`unknown bundler ${bundler}; known: ${BUNDLERS.join(', ')}`);
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const page = await BUILDS[bundler](path.resolve(entryFile), path.resolve(outDir));
  return { page, files: scripts(outDir) };
}

module.exports = { BROWSERS, BUNDLERS, browserMissing, bundle, bundlerMissing, launch, serve };
