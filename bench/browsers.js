#!/usr/bin/env node
'use strict';
// xxhash-napi's web build beside xxhash-wasm and hash-wasm in headless
// Chromium, then Firefox: bundles bench/web/ as a user's project would
// (bench/web/bundle.js), serves it, runs the page in each browser and prints
// one markdown table (bench/web/table.js), with the browsers' versions and the
// CPU. Exits 1 when a contender's result is wrong or a page fails.
//
//   node bench/browsers.js [--quick] [--filter REGEX] [--rounds N] [--trial MS]
//                          [--browsers chromium,firefox] [--package DIR]
//
// --package times another copy of the package (its root) in place of this one.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { bundle } = require('./web/bundle.js');
const { table } = require('./web/table.js');
const { browserMissing, launch, serve } = require('../tools/shared/browsers.js');

function parse(argv) {
  const o = { browsers: ['chromium', 'firefox'], params: new URLSearchParams(), packageRoot: undefined };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--quick') o.params.set('rounds', '2'), o.params.set('trial', '20');
    else if (a === '--filter') o.params.set('filter', value());
    else if (a === '--rounds') o.params.set('rounds', value());
    else if (a === '--trial') o.params.set('trial', value());
    else if (a === '--browsers') o.browsers = value().split(',');
    else if (a === '--package') o.packageRoot = path.resolve(value());
    else throw new Error(`unknown argument ${a}`);
  }
  return o;
}

// Long enough for a full run of the page in the slower browser.
const PAGE_TIMEOUT_MS = 10 * 60 * 1000;

async function runIn(name, url) {
  const browser = await launch(name);
  try {
    const version = await browser.version();
    const page = await browser.newPage();
    page.on('console', (m) => process.stderr.write(`  [${name}] ${m.text()}\n`));
    page.on('pageerror', (e) => process.stderr.write(`  [${name}] page error: ${e.message}\n`));
    await page.goto(url);
    await page.waitForFunction(() => globalThis.benchDone === true, { timeout: PAGE_TIMEOUT_MS, polling: 500 });
    const result = await page.evaluate(() => globalThis.benchResult);
    return { browser: name, version, result };
  } finally {
    await browser.close();
  }
}

async function main() {
  const o = parse(process.argv.slice(2));
  for (const name of o.browsers) {
    const why = browserMissing(name);
    if (why) throw new Error(`${name}: ${why}`);
  }
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-napi-bench-web-'));
  try {
    await bundle(project, { packageRoot: o.packageRoot });
    const server = await serve(project);
    const runs = [];
    try {
      const query = o.params.toString();
      for (const name of o.browsers) {
        process.stderr.write(`${name}…\n`);
        // One browser that fails to start or run is that browser's line, not the end of the others.
        runs.push(await runIn(name, new URL(`index.html${query ? `?${query}` : ''}`, server.url).href)
          .catch((e) => ({ browser: name, version: 'unknown', result: { error: String(e && e.message || e) } })));
      }
    } finally {
      await server.close();
    }
    const { lines, losses } = table(runs);
    const cpu = os.cpus()[0];
    console.log(`CPU: ${cpu ? cpu.model : 'unknown'} (${os.cpus().length} threads)`);
    for (const r of runs) {
      const res = r.result;
      const how = res.error ? 'page failed' : `backend ${res.backend}; performance.now() step ${res.timerStepMs} ms` +
        `${res.crossOriginIsolated ? ', cross-origin isolated' : ''}; ${res.options.rounds} rounds (or more) of ` +
        `${res.options.trialMs} ms per contender`;
      console.log(`${r.browser}: ${r.version} (${how})`);
    }
    console.log('');
    console.log('Speeds: medians over the rounds, Mop/s up to 1 KiB, GB/s at 1 MiB. Ratio: our speed ÷ the best peer\'s ' +
      'on that line, the median of the ratios within each round (above 1: we are faster; bold: slower). value: our ' +
      'numbers and BigInts beside xxhash-wasm\'s h32Raw/h64Raw (bytes) and h32/h64 (strings). hex: ' +
      'hash(x, algorithm, { encoding: \'hex\' }) beside xxhash-wasm\'s value written as hex (bytes) or its ' +
      'h32ToString/h64ToString (strings), and beside hash-wasm awaited per call (await xxhash3(x)) or its hasher ' +
      'reused (init, update, digest(\'hex\')). Strings are ASCII, hashed as their UTF-8.');
    console.log('');
    for (const line of lines) console.log(line);
    if (losses.length) {
      console.log('');
      console.log(`Slower than a peer on ${losses.length} line(s): ` +
        losses.map((l) => `${l.browser} ${l.row} ${l.size} ${l.kind} (${l.ratio.toFixed(2)})`).join('; '));
    }
    const failed = runs.some((r) => r.result.error || r.result.rows.some((row) => row.error));
    process.exitCode = failed ? 1 : 0;
  } finally {
    fs.rmSync(project, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
