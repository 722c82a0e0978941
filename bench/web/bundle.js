'use strict';
// The bench page bundled as a user's browser project would be: a project
// folder whose node_modules/xxhash-napi holds the package's files as npm
// installs them (package.json and its `files`, linked to the package root),
// beside the peers, and esbuild for the browser resolving the page's bare
// imports from that folder. Gives the folder, with index.html and page.js;
// `node bench/web/bundle.js DIR` writes it for a browser of one's own (any
// static server over DIR, then DIR's index.html).
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const PEERS = ['xxhash-wasm', 'hash-wasm'];
const BARE = /^(xxhash-napi|xxhash-wasm|hash-wasm)(\/.*)?$/;

function link(target, at) {
  fs.mkdirSync(path.dirname(at), { recursive: true });
  fs.symlinkSync(target, at);
}

// node_modules/xxhash-napi: only what the package ships, so that a file the
// web build needs and `files` leaves out fails here as it would for a user.
function installPackage(project, packageRoot) {
  const pkg = JSON.parse(fs.readFileSync(path.join(packageRoot, 'package.json'), 'utf8'));
  const at = path.join(project, 'node_modules', 'xxhash-napi');
  link(path.join(packageRoot, 'package.json'), path.join(at, 'package.json'));
  for (const entry of pkg.files || []) {
    const name = entry.replace(/\/$/, '');
    if (fs.existsSync(path.join(packageRoot, name))) link(path.join(packageRoot, name), path.join(at, name));
  }
  for (const peer of PEERS) link(path.join(ROOT, 'node_modules', peer), path.join(project, 'node_modules', peer));
}

// Bare imports resolved from the project, not from this repository (whose own
// package.json would answer `xxhash-napi` by self-reference).
const fromProject = (project) => ({
  name: 'from-project',
  setup(build) {
    build.onResolve({ filter: BARE }, (args) => {
      if (args.pluginData === 'from-project') return undefined;
      return build.resolve(args.path, { kind: args.kind, resolveDir: project, pluginData: 'from-project' });
    });
  },
});

async function bundle(project, { packageRoot = ROOT } = {}) {
  const esbuild = require('esbuild');
  fs.mkdirSync(project, { recursive: true });
  installPackage(project, packageRoot);
  await esbuild.build({
    entryPoints: [path.join(__dirname, 'page.mjs')],
    outfile: path.join(project, 'page.js'),
    bundle: true,
    format: 'esm',
    platform: 'browser',
    logLevel: 'warning',
    plugins: [fromProject(project)],
  });
  fs.copyFileSync(path.join(__dirname, 'index.html'), path.join(project, 'index.html'));
  return project;
}

module.exports = { bundle };

if (require.main === module) {
  if (!process.argv[2]) throw new Error('usage: node bench/web/bundle.js DIR');
  bundle(path.resolve(process.argv[2])).then((dir) => console.log(dir));
}
