'use strict';
// The numbers the JavaScript layer and the add-ons' C++ agree on are written
// once on each side (lib/protocol.js; src/xxhash/algorithm.h and
// src/files/protocol.h): the C++ side, compiled and run, must print what the
// JavaScript side holds, so that neither can change alone.
const { it } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const protocol = require('../lib/protocol.js');

const ROOT = path.join(__dirname, '..');
const CXX = ['c++', 'g++', 'clang++'].find((cxx) => spawnSync(cxx, ['--version']).status === 0);

it('lib/protocol.js holds the numbers the C++ headers hold', { skip: !CXX && 'no C++ compiler here' }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-protocol-'));
  try {
    const exe = path.join(dir, 'print');
    const built = spawnSync(CXX, ['-std=c++17', '-I', path.join(ROOT, 'src'), '-o', exe, path.join(__dirname, 'protocol', 'print.cc')],
      { encoding: 'utf8' });
    assert.equal(built.status, 0, built.stderr);
    const native = JSON.parse(spawnSync(exe, { encoding: 'utf8' }).stdout);
    const steps = Object.fromEntries(protocol.STEPS.map((name, i) => [name, i]).filter(([name]) => name !== undefined));
    assert.deepEqual(native, {
      ALGORITHM_NUMBERS: { ...protocol.ALGORITHM_NUMBERS },
      SECRET_SIZE: protocol.SECRET_SIZE,
      RECORD: { ...protocol.RECORD },
      STEPS: steps,
      BUFFER_OPS: { ...protocol.BUFFER_OPS },
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
