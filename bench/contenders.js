'use strict';
// The contenders beside the module: the reference add-on (build.js: the
// floor, the ceiling, the plain binding and raw C) and, with --against,
// another build of the module; each algorithm as each of them calls it.
// Building them all is here too, unless --no-build.
const fs = require('node:fs');
const path = require('node:path');
const { againstFile } = require('./options.js');

const root = path.resolve(__dirname, '..');

function buildAll() {
  const { run, build } = require('../scripts/build.js');
  const { ensureDevPackages, BUILD } = require('../tools/shared/dev-packages.js');
  ensureDevPackages(BUILD);
  const moduleBuild = path.join(root, 'build');
  // Brings an existing build up to date with its own settings (the test
  // build's fault-injection twin stays configured); builds afresh otherwise.
  if (fs.existsSync(path.join(moduleBuild, 'CMakeCache.txt'))) {
    run('cmake', ['--build', moduleBuild, '--target', 'xxhash', 'xxhash_extra', '--parallel'], { quiet: true });
  } else {
    build({ quiet: true });
  }
  require('./build.js').build({ quiet: true });
  require('../tools/shared/build-wasm.js').buildWasm();
}

// Loads the module, the reference add-on and the --against build (after
// building them unless `noBuild`).
function load({ noBuild }) {
  if (!noBuild) buildAll();
  const M = require('..');
  const B = require(require('./build.js').addonFile);
  const F = B.floor;
  const C = B.ceiling;
  const P = B.plain;
  const A = againstFile ? require(againstFile) : null;
  const SEED64 = 0x9e3779b97f4a7c15n;
  const SEED32 = 0x9e3779b1;

  // `make` builds a streaming hasher from its class K, seed 0.
  const ALGS = [
    { name: 'XXH32', raw: 0, seed: SEED32, floorResult: 'u32', of: (X) => [X.xxh32, X.Xxh32],
      module: M.xxh32, floor: F.xxh32, ceiling: C.xxh32, copy: B.copy.xxh32, plain: P.xxh32,
      Module: M.Xxh32, Ceiling: C.Xxh32, Plain: P.Xxh32, make: 'new K()', makeName: 'new Xxh32()' },
    { name: 'XXH64', raw: 1, seed: SEED64, floorResult: 'u64', of: (X) => [X.xxh64, X.Xxh64],
      module: M.xxh64, floor: F.xxh64, ceiling: C.xxh64, copy: B.copy.xxh64, plain: P.xxh64,
      Module: M.Xxh64, Ceiling: C.Xxh64, Plain: P.Xxh64, make: 'new K()', makeName: 'new Xxh64()' },
    { name: 'XXH3-64', raw: 2, seed: SEED64, floorResult: 'u64', of: (X) => [X.xxh3.xxh64, X.xxh3.Xxh3],
      module: M.xxh3.xxh64, floor: F.xxh3_64, ceiling: C.xxh3_64, copy: B.copy.xxh3_64, plain: P.xxh3_64,
      Module: M.xxh3.Xxh3, Ceiling: C.Xxh3, Plain: P.Xxh3, make: 'K.withSeed()', makeName: 'Xxh3.withSeed()' },
    { name: 'XXH3-128', raw: 3, seed: SEED64, floorResult: 'u128', of: (X) => [X.xxh3.xxh128],
      module: M.xxh3.xxh128, floor: F.xxh3_128, ceiling: C.xxh3_128, copy: B.copy.xxh3_128, plain: P.xxh3_128 },
  ];

  // The --against build's contender beside the module's, if there is one:
  // `make(f, K)` gets that build's function and class for `alg`.
  const against = (alg, make) => (A ? [make(...alg.of(A))] : []);

  return { M, B, F, C, P, R: B.raw, A, ALGS, against };
}

// The floor's constant results (floor.cc).
const FLOOR = { u32: 0x1e3779b1, u64: 0x9e3779b97f4a7c15n, u128: (0xc2b2ae3d27d4eb4fn << 64n) | 0x9e3779b97f4a7c15n };

module.exports = { load, FLOOR };
