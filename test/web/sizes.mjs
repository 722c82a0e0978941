// The web build's weight in an app: for each bundler, the gzipped size of an
// app importing everything, and of one importing xxh64 and xxh32 alone (what
// tree shaking leaves). Numbers, not a test: test/web.test.js prints the same
// ones as diagnostics.
//
//   node test/web/sizes.mjs

import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { BUNDLERS, bundle } = require('../../tools/shared/browsers.js');
const { entryFor, inlinesWasm, makeScratch } = require('./apps.js');

const scratch = makeScratch();
try {
  const rows = await Promise.all(BUNDLERS.map(async (bundler) => {
    // A build without the module is smaller, and fails as it loads.
    const size = async (app) => {
      const out = path.join(scratch.dir, 'dist', `${bundler}-${app}`);
      const { files } = await bundle(bundler, entryFor(scratch, app, bundler), out);
      return `${files.reduce((n, f) => n + f.gzip, 0)}${inlinesWasm(out) ? '' : ' (no wasm!)'}`;
    };
    return { bundler, everything: await size('everything'), small: await size('small') };
  }));
  console.log('bundler   everything          xxh64+xxh32 alone   (bytes, gzip -9)');
  for (const r of rows) console.log(`${r.bundler.padEnd(9)} ${r.everything.padEnd(18)}  ${r.small}`);
} finally {
  scratch.remove();
}
