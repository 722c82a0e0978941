#!/usr/bin/env node
// `npm run example`: builds the add-on, then runs examples/xxhsum.js with
// every algorithm over some of this repository's files and a generated
// multi-MiB file, and checks each output against the system xxhsum when it
// is installed.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { build, onPath } = require('../../scripts/build.js');
const { ensureDevPackages } = require('../shared/dev-packages.js');

const root = path.resolve(__dirname, '..', '..');
const example = path.join(root, 'examples', 'xxhsum.js');

function run(command, args) {
  const r = spawnSync(command, args, { cwd: root, encoding: 'utf8', maxBuffer: 16 * 1024 * 1024 });
  if (r.error) throw r.error;
  return r;
}

// Deterministic, incompressible-looking bytes (xorshift32), so the digest is
// the same on every run.
function sampleBytes(size) {
  const bytes = Buffer.allocUnsafe(size);
  let x = 0x9e3779b9;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

function main() {
  ensureDevPackages();
  build({ quiet: true });
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-napi-example-'));
  try {
    const sample = path.join(tmp, 'sample-8MiB.bin');
    fs.writeFileSync(sample, sampleBytes(8 * 1024 * 1024 + 3));
    const files = ['README.md', 'package.json', 'index.js', 'src/xxhash/hash.h']
      .filter((f) => fs.existsSync(path.join(root, f)))
      .concat(sample);
    const reference = onPath('xxhsum');
    let mismatches = 0;
    for (const algorithm of ['-H0', '-H1', '-H2', '-H3']) {
      const ours = run(process.execPath, [example, algorithm, ...files]);
      process.stdout.write(`$ node examples/xxhsum.js ${algorithm} ...\n${ours.stdout}`);
      process.stderr.write(ours.stderr);
      if (ours.status !== 0) {
        console.error(`examples/xxhsum.js ${algorithm} exited with status ${ours.status}`);
        mismatches++;
        continue;
      }
      if (!reference) continue;
      const theirs = run('xxhsum', [algorithm, ...files]);
      if (theirs.status === 0 && theirs.stdout === ours.stdout) {
        console.log(`matches xxhsum ${algorithm}\n`);
      } else {
        console.error(`MISMATCH with xxhsum ${algorithm} (status ${theirs.status}):\n${theirs.stdout}`);
        mismatches++;
      }
    }
    if (!reference) console.log('xxhsum is not installed: outputs were not cross-checked.');
    return mismatches === 0 ? 0 : 1;
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

try {
  process.exitCode = main();
} catch (error) {
  console.error(error.message);
  process.exitCode = 1;
}
