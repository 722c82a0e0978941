#!/usr/bin/env node
// Benchmarks the module against, in the same process and run:
//   ceiling  the ideal binding (bench/floor.cc): the fewest Node-API calls
//            that read the same arguments and make the same result, with
//            the module's own hashing code,
//   floor    the ceiling's Node-API calls, hashing nothing,
//   plain    a straightforward C binding of the system's libxxhash
//            (bench/plain.c), which the ceiling must not be slower than,
//   raw C    the module's hashing code timed in C, with no Node-API at all,
//   encodeInto  for long strings, TextEncoder.encodeInto into one reused
//            Uint8Array and the module's hash of that view,
// and, for reference, Node's crypto.hash (md5, sha1); then the whole
// xxhsum-js command against xxhsum on a 1 GiB file (bench/files.js).
// Prints Markdown tables and a "targets met: X/Y" line on stdout; progress
// goes to stderr.
//
//   node bench/run.js [--quick] [--filter REGEX] [--no-build] [--samples] [--files | --no-files]
//                     [--against FILE] [--wasm | --no-wasm]
//
// --quick: fewer, shorter trials (under a minute). --filter: only the cases
// whose name matches. --no-build: use the add-ons as they are built.
// --samples: every trial's time per call, on stderr. --files: only the file
// section; --no-files: all but it. --against: another build of the module
// (its .node file), timed beside it wherever the module is, to compare
// builds (compiler flags, say) within one run. --wasm: only the section of
// the WebAssembly backend (bench/wasm.js), beside the native module and the
// WebAssembly peers hash-wasm and xxhash-wasm; --no-wasm: all but it.
//
// Each part is a file of its own: options.js (the command line), inputs.js
// (what is hashed), contenders.js (building and loading what is timed),
// method.js (how it is timed), cases.js (the module's rows and their
// targets, and Node's crypto), crypto-style.js, wasm.js and files.js (the
// other sections), report.js (the tables). This file runs them in turn.
'use strict';

const { quick, noBuild, noFiles, noWasm, onlyFiles, filter } = require('./options.js');
const { load } = require('./contenders.js');
const { measure, checkedResults } = require('./method.js');
const { moduleCases, cryptoCases } = require('./cases.js');
const { judge, report } = require('./report.js');

const contenders = load({ noBuild });
const { M, B, C } = contenders;
const cases = moduleCases(contenders);
const nodeCryptoCases = cryptoCases(contenders);

// xxhash-napi/extra's crypto-style API beside the module calls it stands for.
const extra = require('../extra.js');
const styleCases = onlyFiles ? [] : require('./crypto-style.js').styleCases({ M, extra })
  .filter((kase) => !filter || filter.test(kase.name));

const files = require('./files.js').fileBench({ quick, filter, timer: require('./build.js').timedFile });
if (noFiles) files.cases.length = 0;

async function main() {
  const total = cases.length + nodeCryptoCases.length + styleCases.length + (files.cases.length ? 1 : 0);
  const started = Date.now();
  let done = 0;
  const progress = (name) => process.stderr.write(`[${++done}/${total}] ${name}\n`);

  // The ceiling against the published empty-input values, then the module
  // against the ceiling on every input.
  const empty = Buffer.alloc(0);
  const known = [[C.xxh32, 0x02cc5d05], [C.xxh64, 0xef46db3751d8e999n], [C.xxh3_64, 0x2d06800538d394c2n],
    [C.xxh3_128, 0x99aa06d3014798d86001c324468d497fn]];
  for (const [f, value] of known) {
    if (f(empty) !== value) throw new Error(`ceiling: wrong hash of the empty input: ${f(empty)}`);
  }
  for (const kase of cases) kase.verify();
  for (const kase of styleCases) kase.verify();

  const rows = [];
  for (const kase of cases) {
    progress(kase.name);
    const s = await measure(kase.contenders());
    const verdict = judge(kase, s);
    rows.push({ kase, s, verdict });
  }
  const cryptoRows = [];
  for (const kase of nodeCryptoCases) {
    progress(kase.name);
    cryptoRows.push({ kase, s: await measure(kase.contenders()) });
  }

  const styleRows = [];
  for (const kase of styleCases) {
    progress(kase.name);
    styleRows.push({ kase, s: await measure(kase.contenders()) });
  }

  let wasmSection = null;
  if (!noWasm) {
    wasmSection = await require('./wasm.js').run({ M, filter,
      progress: (name) => process.stderr.write(`[wasm] ${name}\n`) });
  }

  let fileRows = null;
  if (files.cases.length) {
    progress('files: xxhsum-js against xxhsum on 1 GiB');
    fileRows = files.run((text) => process.stderr.write(`  ${text}\n`));
  }

  process.stdout.write(report({ rows, cryptoRows, styleRows, wasmSection, fileRows, xxh3Path: B.xxh3Path }));
  process.stderr.write(`${checkedResults()} results checked; ${((Date.now() - started) / 1000).toFixed(1)} s\n`);
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
