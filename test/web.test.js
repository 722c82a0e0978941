'use strict';
// The web build (web/) where it is meant to run: in Chromium and Firefox,
// unbundled and as built by vite, esbuild, webpack and rollup from a user's
// project with no configuration; in workerd; in Node with no global Buffer;
// and the package's ESM entries under Deno and Bun. Each runs every value of
// the fixture through the API (test/web/conformance.mjs) and a table of
// refused calls (test/web/errors.mjs), whose outcomes must be those of
// Node's WebAssembly fallback, computed here in a child. A tree-shaken app
// (xxh64 and xxh32 alone) must still hash, and its gzipped size, and that of
// an app importing everything, are printed for each bundler.

const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { ROOT, runAsync } = require('./helpers/child');
const { BUNDLERS, browserMissing, bundle, bundlerMissing, launch, serve } = require('../tools/shared/browsers.js');
const { APPS, entryFor, inlinesWasm, makeScratch, workerEntry } = require('./web/apps.js');
const { workerdRequest } = require('./web/workerd.js');
const fixture = require('./fixtures/vectors.json');

const CHILD = path.join(__dirname, 'web', 'runtime-child.mjs');
const WEB = path.join(ROOT, 'web');
const skipAll = fs.existsSync(path.join(WEB, 'index.mjs')) ? undefined : 'there is no web build here (web/index.mjs)';
const missing = Object.fromEntries(BUNDLERS.map((bundler) => [bundler, bundlerMissing(bundler) || undefined]));
const usable = BUNDLERS.filter((bundler) => !missing[bundler]);

// The web build's generated files, made as npm test makes them when a run
// of this file alone finds none.
function ensureGenerated() {
  if (fs.existsSync(path.join(WEB, 'gen', 'extra.mjs'))) return;
  require('../tools/dev/suite.js').buildForTests();
  require('../tools/shared/build-web.js').buildWeb();
}

const ascii = fixture.strings.find((s) => s.name === 'ascii');
const listRows = (rows) => rows.slice(0, 12).map((r) => `\n  ${r.row}: got ${r.got}, want ${r.want}`).join('') +
  (rows.length > 12 ? `\n  … ${rows.length - 12} more` : '');

let compareErrors;
let MAIN_NAMES;
let EXTRA_NAMES;

// One result of runAll() (test/web/run-all.mjs) against what it must be.
async function checkRun(t, label, result, reference, { web = true } = {}) {
  assert.ok(result && result.conformance, `${label}: no result`);
  t.diagnostic(`${label}: ${result.conformance.checked} values checked in ${result.ms} ms`);
  const errors = compareErrors(result.errors, reference.errors);
  const web_ = web ? result.web : { mismatches: [] };
  const problems = [
    ...result.conformance.mismatches.map((m) => ({ ...m, row: `values: ${m.row}` })),
    ...errors.map((m) => ({ ...m, row: `refused call: ${m.row}` })),
    ...web_.mismatches.map((m) => ({ ...m, row: `web build: ${m.row}` })),
  ];
  assert.equal(problems.length, 0, `${label}: ${problems.length} rows failed:${listRows(problems)}`);
  assert.equal(result.conformance.checked, reference.conformance.checked, `${label}: not every value was checked`);
}

// What an app gives on its page: its xxhResult, or why it has none (a page
// error, a module that failed to load).
async function runPage(browser, url) {
  const page = await browser.newPage();
  const problems = [];
  // An uncaught error means the app never sets its result: no need to wait for it.
  let failed;
  const pageFailed = new Promise((resolve) => {
    failed = resolve;
  });
  page.on('pageerror', (e) => {
    problems.push(`page error: ${e && e.message ? e.message : e}`);
    setTimeout(failed, 200);
  });
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  try {
    await page.goto(url, { waitUntil: 'load' });
    const waited = page.waitForFunction(() => globalThis.xxhResult !== undefined, { timeout: 30_000, polling: 50 });
    waited.catch(() => {});
    if (await Promise.race([waited.then(() => false), pageFailed.then(() => true)])) throw new Error('the page failed');
    return { result: await page.evaluate(() => globalThis.xxhResult) };
  } catch (error) {
    return { error: `${error.message}${problems.length ? `\n${problems.join('\n')}` : ''}` };
  } finally {
    await page.close().catch(() => {});
  }
}

function runtimeExe(name) {
  try {
    return { exe: require('../tools/dev/runtimes.js').runtime(name).exe };
  } catch (error) {
    return { skip: `${name} could not be fetched: ${error.message.split('\n')[0]}` };
  }
}

async function childResult(command, args, env) {
  const r = await runAsync(command, args, { env, encoding: 'utf8' });
  const line = r.stdout.trim().split('\n').pop();
  assert.ok(r.status === 0 && line, `child failed (status ${r.status}, signal ${r.signal}):\n${r.stderr.slice(-3000)}`);
  return JSON.parse(line);
}

describe('the web build', { skip: skipAll, concurrency: true }, () => {
  let scratch;
  let server;
  // Node's WebAssembly fallback on the same checks: its outcomes of the
  // refused calls are the expected ones.
  let reference;
  const built = new Map();
  let worker;

  before(async () => {
    ({ compareErrors } = await import('./web/errors.mjs'));
    ({ MAIN_NAMES, EXTRA_NAMES } = await import('./web/web-checks.mjs'));
    ensureGenerated();
    scratch = makeScratch();
    // Every bundle at once, the expected outcomes beside them.
    const builds = usable.flatMap((bundler) => Object.keys(APPS).map(async (app) => {
      const outDir = path.join(scratch.dir, 'dist', `${bundler}-${app}`);
      try {
        const { page, files } = await bundle(bundler, entryFor(scratch, app, bundler), outDir);
        built.set(`${bundler} ${app}`, { path: `/dist/${bundler}-${app}/${page}`, files, wasm: inlinesWasm(outDir) });
      } catch (error) {
        built.set(`${bundler} ${app}`, { error });
      }
    }));
    const workerBuild = (async () => {
      if (missing.esbuild) return;
      const outdir = path.join(scratch.dir, 'workerd');
      try {
        await require('esbuild').build({
          entryPoints: [workerEntry(scratch)], bundle: true, format: 'esm', platform: 'browser',
          conditions: ['workerd', 'worker', 'browser'], loader: { '.wasm': 'copy' }, assetNames: '[name]',
          outfile: path.join(outdir, 'worker.js'), absWorkingDir: scratch.app, logLevel: 'silent',
        });
        worker = { dir: outdir };
      } catch (error) {
        worker = { error };
      }
    })();
    const expected = childResult(process.execPath, [CHILD, path.join(ROOT, 'index.mjs'), path.join(ROOT, 'extra.mjs')],
      { XXHASH_NAPI_BACKEND: 'wasm' });
    [reference] = await Promise.all([expected, ...builds, workerBuild]);
    server = await serve(scratch.dir);
  });
  after(async () => {
    if (server) await server.close();
    if (scratch) scratch.remove();
  });

  it("the package ships web/, and Node's fallback passes the checks and refuses the calls", async () => {
    const { ERROR_ROWS } = await import('./web/errors.mjs');
    assert.ok(scratch.shipsWeb, "package.json's files leaves out web/");
    assert.equal(reference.backend, 'wasm', 'the expected outcomes come from the WebAssembly fallback');
    assert.deepEqual(reference.conformance.mismatches, [], 'the checks disagree with the fallback itself');
    const returning = new Set(ERROR_ROWS.filter((r) => r.returns).map((r) => r.row));
    const notThrown = reference.errors.filter((e) => !e.outcome.threw !== returning.has(e.row)).map((e) => e.row);
    assert.deepEqual(notThrown, [], 'rows whose outcome under Node is not the one the table says');
  });

  it('bundles each app, and their gzipped sizes', (t) => {
    const failed = [...built].filter(([, b]) => b.error).map(([name, b]) => `${name}: ${b.error.message}`);
    for (const bundler of BUNDLERS) {
      if (missing[bundler]) {
        t.diagnostic(`${bundler}: skipped, ${missing[bundler]}`);
        continue;
      }
      const size = (app) => {
        const b = built.get(`${bundler} ${app}`);
        if (!b.files) return 'not built';
        return `${b.files.reduce((n, f) => n + f.gzip, 0)} B${b.wasm ? '' : ' (without the wasm module)'}`;
      };
      t.diagnostic(`${bundler}: everything ${size('everything')}, xxh64 + xxh32 alone ${size('small')} (gzipped)`);
    }
    assert.deepEqual(failed, []);
  });

  // Each page and what its xxhResult must hold.
  const PAGES = [
    { name: 'unbundled', path: () => '/unbundled/', check: (t, label, r) => checkRun(t, label, r, reference) },
    ...BUNDLERS.flatMap((bundler) => [
      { name: bundler, skip: missing[bundler], key: `${bundler} conformance`, check: (t, label, r) => checkRun(t, label, r, reference) },
      {
        name: `${bundler}, an app importing everything`, skip: missing[bundler], key: `${bundler} everything`,
        check: (t, label, r) => assert.deepEqual(r, {
          names: [...MAIN_NAMES, ...EXTRA_NAMES, 'default', 'default'].sort(),
          hex: BigInt(ascii.xxh3_128[0]).toString(16).padStart(32, '0'),
        }, label),
      },
      {
        name: `${bundler}, an app importing xxh64 and xxh32 alone`, skip: missing[bundler], key: `${bundler} small`,
        check: (t, label, r) => assert.deepEqual(r, [String(BigInt(ascii.xxh64[0])), String(Number(ascii.xxh32[0]))], label),
      },
    ]),
  ];

  for (const name of ['chromium', 'firefox']) {
    describe(name, { skip: skipAll || browserMissing(name) || undefined, concurrency: true }, () => {
      let browser;
      before(async () => {
        browser = await launch(name);
      });
      after(async () => {
        if (browser) await browser.close();
      });
      for (const p of PAGES) {
        it(p.name, { skip: p.skip }, async (t) => {
          let at;
          if (p.key) {
            const b = built.get(p.key);
            assert.ok(!b.error, `${p.key} did not build: ${b.error && b.error.message}`);
            at = b.path;
          } else {
            at = p.path();
          }
          const { result, error } = await runPage(browser, `${server.url}${at}`);
          assert.equal(error, undefined, `${name}, ${p.name}: the page gave no result`);
          await p.check(t, `${name}, ${p.name}`, result);
        });
      }
    });
  }

  const workerd = skipAll ? {} : runtimeExe('workerd');
  it('workerd, bundled by esbuild with its conditions', { skip: workerd.skip || missing.esbuild }, async (t) => {
    assert.ok(!worker.error, `the worker did not build: ${worker.error && worker.error.message}`);
    const result = await workerdRequest(workerd.exe, worker.dir);
    assert.equal(result.hadBuffer, false, 'workerd without nodejs_compat has no Buffer');
    await checkRun(t, 'workerd', result, reference);
  });

  it('Node importing web/ with no global Buffer', async (t) => {
    const result = await childResult(process.execPath, [CHILD, path.join(WEB, 'index.mjs'), path.join(WEB, 'extra.mjs'), '--no-buffer', '--web']);
    assert.equal(result.hadBuffer, false);
    await checkRun(t, 'Node, no Buffer', result, reference);
  });

  // A bundle may run a module that uses only XXH32 and XXH64 (on the small
  // module) before one that needs the whole module.
  it('XXH32 and XXH64 on the small module, then the whole one when a later import needs it', async () => {
    const result = await childResult(process.execPath, [path.join(__dirname, 'web', 'small-then-whole.mjs')]);
    assert.deepEqual([result.before, result.during, result.after], ['none', 'small', 'whole']);
    assert.deepEqual(result.mismatches, []);
    assert.ok(result.whole.checked > 40000, `only ${result.whole.checked} values checked`);
    assert.deepEqual(result.whole.mismatches, []);
  });

  const ENTRIES = [path.join(ROOT, 'index.mjs'), path.join(ROOT, 'extra.mjs')];
  const deno = skipAll ? {} : runtimeExe('deno');
  it("Deno, through the package's ESM entries", { skip: deno.skip }, async (t) => {
    const result = await childResult(deno.exe, ['run', '--allow-read', '--allow-env', CHILD, ...ENTRIES], { NO_COLOR: '1' });
    t.diagnostic(`Deno ran the ${result.backend} backend`);
    await checkRun(t, 'Deno', result, reference, { web: false });
  });

  const bun = skipAll ? {} : runtimeExe('bun');
  it("Bun, through the package's ESM entries", { skip: bun.skip }, async (t) => {
    const result = await childResult(bun.exe, [CHILD, ...ENTRIES]);
    t.diagnostic(`Bun ran the ${result.backend} backend`);
    await checkRun(t, 'Bun', result, reference, { web: false });
  });
});
