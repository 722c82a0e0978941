'use strict';
// The benchmark's command line (see run.js for what each option does), read
// once, and the trial lengths that --quick sets.
const path = require('node:path');

const argv = process.argv.slice(2);
const onlyWasm = argv.includes('--wasm');
const filterAt = argv.indexOf('--filter');
const againstAt = argv.indexOf('--against');

module.exports = {
  quick: argv.includes('--quick'),
  noBuild: argv.includes('--no-build'),
  showSamples: argv.includes('--samples'),
  onlyFiles: argv.includes('--files') || onlyWasm,
  noFiles: argv.includes('--no-files') || onlyWasm,
  noWasm: argv.includes('--no-wasm') || argv.includes('--files'),
  filter: filterAt >= 0 ? new RegExp(argv[filterAt + 1], 'i') : null,
  againstFile: againstAt >= 0 ? path.resolve(argv[againstAt + 1]) : null,
};

// A trial is a batch of calls lasting about this long (or one call, if that
// is longer). The machine is shared and its speed drifts within seconds, so
// trials are short and many, alternating between the contenders; each case
// reports medians over its trials.
module.exports.TRIAL_NS = (module.exports.quick ? 2 : 5) * 1e6;
module.exports.TRIALS = module.exports.quick ? 15 : 41;
