'use strict';

// A real client of a Hash-shaped class: webpack 5, whose output.hashFunction
// takes a constructor. A small project built with our Xxh64Hash gets the very
// [contenthash] names of webpack's own 'xxhash64' (XXH64, seed 0, canonical
// hex), in every digest form webpack offers.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { Xxh64Hash, Xxh3Hash } = require('../extra');

const webpackDir = path.join(__dirname, '..', 'node_modules', 'webpack');
const skip = !fs.existsSync(webpackDir) && 'webpack is not installed (npm install installs the devDependencies)';

describe('webpack 5 with output.hashFunction', { skip }, () => {
  let dir;
  let webpack;
  before(() => {
    webpack = require(webpackDir);
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-webpack-'));
    fs.mkdirSync(path.join(dir, 'src'));
    fs.writeFileSync(path.join(dir, 'src', 'index.js'),
      "import { a } from './a.js';\nconsole.log(a);\nimport('./b.js').then((m) => console.log(m.b));\n");
    fs.writeFileSync(path.join(dir, 'src', 'a.js'), `export const a = ${JSON.stringify('alpha \u00e9\u4e2d '.repeat(500))};\n`);
    fs.writeFileSync(path.join(dir, 'src', 'b.js'), "export const b = 'beta';\n");
  });
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  // The names of the files a production build writes.
  function build(out, output) {
    return new Promise((resolve, reject) => {
      webpack({
        context: dir,
        mode: 'production',
        entry: './src/index.js',
        output: { path: path.join(dir, out), filename: '[name].[contenthash].js', chunkFilename: '[name].[contenthash].js', ...output },
        optimization: { minimize: false },
        infrastructureLogging: { level: 'error' },
      }, (error, stats) => {
        if (error) return reject(error);
        if (stats.hasErrors()) return reject(new Error(stats.toString()));
        return resolve(fs.readdirSync(path.join(dir, out)).sort());
      });
    });
  }

  for (const hashDigest of ['hex', 'base64', 'base64url']) {
    it(`Xxh64Hash gives the names of the built-in 'xxhash64' (hashDigest ${hashDigest})`, async () => {
      const builtIn = await build(`builtin-${hashDigest}`, { hashFunction: 'xxhash64', hashDigest });
      const ours = await build(`ours-${hashDigest}`, { hashFunction: Xxh64Hash, hashDigest });
      assert.equal(builtIn.length, 2, builtIn.join(', '));
      assert.deepEqual(ours, builtIn);
    });
  }

  it('another algorithm gives other names of the same shape', async () => {
    const builtIn = await build('builtin-xxh3', { hashFunction: 'xxhash64' });
    const ours = await build('ours-xxh3', { hashFunction: Xxh3Hash });
    const shape = (names) => names.map((n) => n.replace(/[0-9a-f]{16}/, 'H'));
    assert.deepEqual(shape(ours), shape(builtIn));
    assert.notDeepEqual(ours, builtIn);
  });
});
