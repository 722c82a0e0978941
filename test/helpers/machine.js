'use strict';

// Which XXH3 code paths this machine can run, found without the add-on: the
// CPU features the kernel lists in /proc/cpuinfo, and the vector registers
// the OS saves for a process (XCR0, read by test/reference/vector-state.c).

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { compileReference } = require('../workloads/oracle');

// The module's paths, fastest first, and what each needs: a CPU flag, and
// the XCR0 bits of the registers it uses (SSE and AVX state; for AVX-512
// also its opmask and upper registers).
const PATHS = [
  { name: 'avx512', flag: 'avx512f', xcr0: 0xe6 },
  { name: 'avx2', flag: 'avx2', xcr0: 0x06 },
  { name: 'sse2', flag: 'sse2', xcr0: 0 },
];

function cpuFlags() {
  const line = fs.readFileSync('/proc/cpuinfo', 'utf8').split('\n').find((l) => /^flags\s*:/.test(l));
  if (!line) throw new Error('/proc/cpuinfo lists no CPU flags');
  return new Set(line.replace(/^flags\s*:/, '').trim().split(/\s+/));
}

function vectorState() {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'xxh-vector-state-'));
  try {
    const r = spawnSync(compileReference('vector-state', tmp), [], { encoding: 'utf8' });
    const m = /^osxsave=([01]) xcr0=0x([0-9a-f]+)$/.exec(r.stdout.trim());
    if (r.status !== 0 || !m) throw new Error(`vector-state failed (status ${r.status}): ${r.stdout}${r.stderr}`);
    return { osxsave: m[1] === '1', xcr0: Number.parseInt(m[2], 16) };
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

// Each path with `lacks`: null when this machine runs it, else why not.
function machinePaths() {
  const flags = cpuFlags();
  const state = vectorState();
  const paths = PATHS.map((p) => {
    let lacks = null;
    if (!flags.has(p.flag)) lacks = 'CPU lacks it';
    else if ((state.xcr0 & p.xcr0) !== p.xcr0) lacks = `the OS does not save its registers (XCR0 0x${state.xcr0.toString(16)})`;
    return { name: p.name, lacks };
  });
  const summary = `CPU flags: ${PATHS.map((p) => `${p.flag} ${flags.has(p.flag) ? 'yes' : 'no'}`).join(', ')}; ` +
    `OSXSAVE ${state.osxsave ? 'on' : 'off'}, XCR0 0x${state.xcr0.toString(16)}`;
  return { paths, summary };
}

module.exports = { PATHS, machinePaths };
