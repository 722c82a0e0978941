'use strict';
// Which of the package's JavaScript files require which: the package face
// (index.js, extra.js) over the API layer (lib/), over the backends
// (lib/backend/, which picks the native add-on or the WebAssembly one in
// wasm/), all over the platform (lib/platform/: what Node gives, which the
// web build replaces). Calls go one way: lib/backend/ requires nothing above
// it, lib/ never requires the package face, wasm/ requires only wasm/ and the
// platform, the platform only itself, and no file requires itself back
// through others.
const { it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.join(__dirname, '..');
const jsIn = (dir) => fs.readdirSync(path.join(ROOT, dir)).filter((f) => f.endsWith('.js')).map((f) => path.posix.join(dir, f));
const FILES = ['index.js', 'extra.js', ...jsIn('lib'), ...jsIn('lib/backend'), ...jsIn('lib/platform'), ...jsIn('wasm')];

// Each file's relative requires, as paths from the package root.
const GRAPH = Object.fromEntries(FILES.map((file) => {
  const source = fs.readFileSync(path.join(ROOT, file), 'utf8');
  const required = [...source.matchAll(/require\((['"])(\.{1,2}\/[^'"]+)\1\)/g)]
    .map((m) => path.posix.normalize(path.posix.join(path.posix.dirname(file), m[2])));
  return [file, [...new Set(required)]];
}));

const layerOf = (file) => (file.startsWith('lib/backend/') ? 'backend' : file.startsWith('lib/platform/') ? 'platform'
  : file.startsWith('lib/') ? 'api' : file.startsWith('wasm/') ? 'wasm' : 'face');
const MAY_REQUIRE = {
  face: ['face', 'api', 'backend'], api: ['api', 'backend', 'platform'], backend: ['backend'], wasm: ['wasm', 'platform'], platform: ['platform'],
};

it('each layer requires only itself and the layers below it', () => {
  const wrong = [];
  for (const [file, required] of Object.entries(GRAPH)) {
    for (const dep of required) {
      assert.ok(fs.existsSync(path.join(ROOT, dep)), `${file} requires ${dep}, which is not there`);
      if (!MAY_REQUIRE[layerOf(file)].includes(layerOf(dep))) wrong.push(`${file} -> ${dep}`);
    }
  }
  assert.deepEqual(wrong, []);
});

it('no file requires itself back through others', () => {
  const cycles = [];
  const done = new Set();
  const visit = (file, trail) => {
    if (trail.includes(file)) return cycles.push([...trail.slice(trail.indexOf(file)), file].join(' -> '));
    if (done.has(file)) return undefined;
    for (const dep of GRAPH[file] || []) visit(dep, [...trail, file]);
    return done.add(file);
  };
  for (const file of FILES) visit(file, []);
  assert.deepEqual(cycles, []);
});
