'use strict';
// Our own tooling's layout: the test runners (tools/dev/) and the release
// build (tools/release/) share code only through tools/shared/, which needs
// neither; the benchmark reaches tools/ only there. And every tools/ script
// that the tooling, package.json, CI or the docs name exists, so that a file
// moved between them leaves no stale path behind.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..');
const AREAS = ['tools/dev', 'tools/release', 'tools/shared', 'bench'];

const rel = (file) => path.relative(ROOT, file).split(path.sep).join('/');
const areaOf = (file) => AREAS.find((a) => rel(file).startsWith(`${a}/`)) || rel(file).split('/')[0];

function filesUnder(dir, pattern) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const file = path.join(dir, e.name);
    if (e.isDirectory()) return e.name === 'node_modules' ? [] : filesUnder(file, pattern);
    return pattern.test(e.name) ? [file] : [];
  });
}

// Every relative require or import of the scripts of AREAS, anywhere in the
// file (some are made inside functions, where only a run that takes that
// branch would fail on them): { from, request, to } with `to` null when the
// target does not exist.
function edges() {
  const found = [];
  for (const area of AREAS) {
    for (const from of filesUnder(path.join(ROOT, area), /\.[cm]?js$/)) {
      const text = fs.readFileSync(from, 'utf8');
      for (const m of text.matchAll(/(?:\brequire\(\s*|\bfrom\s+|\bimport\(\s*)['"](\.{1,2}(?:\/[^'"]*)?)['"]/g)) {
        let to = null;
        try {
          to = require.resolve(path.resolve(path.dirname(from), m[1]));
        } catch {}
        found.push({ from, request: m[1], to });
      }
    }
  }
  return found;
}

test('requires between the tooling areas', async (t) => {
  const all = edges();

  await t.test('the scan sees the requires that are there', () => {
    // A scan that found nothing would pass every rule below.
    const seen = (from, to) => all.some((e) => rel(e.from) === from && e.to && rel(e.to) === to);
    assert.ok(seen('tools/dev/suite.js', 'tools/shared/build-wasm.js'));
    assert.ok(seen('tools/release/prebuild.js', 'tools/shared/dev-packages.js'));
    assert.ok(seen('bench/contenders.js', 'tools/shared/build-wasm.js'), 'a require inside a function');
    assert.ok(seen('bench/inputs.js', 'tools/shared/strings.js'), 'a require without its extension');
  });

  await t.test('every relative require resolves', () => {
    assert.deepStrictEqual(all.filter((e) => e.to === null).map((e) => `${rel(e.from)} -> ${e.request}`), []);
  });

  const RULES = [
    ['tools/dev', (to) => to !== 'tools/release', 'the runners start a release step as a child process (tools/dev/prebuilt.js), never require it'],
    ['tools/release', (to) => to !== 'tools/dev', 'the release build needs nothing of the test runners'],
    ['tools/shared', (to) => !['tools/dev', 'tools/release', 'bench'].includes(to), 'what both use needs neither'],
    ['bench', (to) => !to.startsWith('tools') || to === 'tools/shared', 'the benchmark reaches tools/ only through tools/shared/'],
  ];
  for (const [area, allowed, why] of RULES) {
    await t.test(`${area}: ${why}`, () => {
      const crossing = all.filter((e) => e.to && areaOf(e.from) === area && !allowed(areaOf(e.to)));
      assert.deepStrictEqual(crossing.map((e) => `${rel(e.from)} -> ${rel(e.to)}`), []);
    });
  }
});

test('every tools/ script named by the tooling, package.json, CI or the docs exists', () => {
  const namers = [
    ...AREAS.flatMap((area) => filesUnder(path.join(ROOT, area), /\.([cm]?js|md)$/)),
    path.join(ROOT, 'package.json'),
    path.join(ROOT, '.ci', 'run'),
    path.join(ROOT, 'README.md'),
    path.join(ROOT, 'CONTRIBUTING.md'),
    ...filesUnder(path.join(ROOT, 'docs'), /\.md$/),
  ];
  const missing = [];
  for (const file of namers) {
    for (const m of fs.readFileSync(file, 'utf8').matchAll(/\btools\/(?:dev|release|shared)\/[\w./-]+\.[cm]?js\b/g)) {
      if (!fs.existsSync(path.join(ROOT, m[0]))) missing.push(`${rel(file)} names ${m[0]}`);
    }
  }
  assert.deepStrictEqual([...new Set(missing)], []);
});
