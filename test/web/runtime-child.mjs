// The web checks under a runtime started as a child (Node, Deno, Bun): the
// modules given by path are imported only after the set-up, so that with
// --no-buffer Node loads them with no global Buffer at all. Prints one JSON
// line, runAll()'s result (test/web/run-all.mjs).
//
//   <runtime> test/web/runtime-child.mjs MAIN EXTRA [--no-buffer] [--errors-only] [--web]

import fs from 'node:fs';
import process from 'node:process';
import { pathToFileURL } from 'node:url';

const [mainPath, extraPath, ...flags] = process.argv.slice(2);
if (flags.includes('--no-buffer')) delete globalThis.Buffer;

const { runAll } = await import('./run-all.mjs');
const { runErrors } = await import('./errors.mjs');
const main = await import(pathToFileURL(mainPath).href);
const extra = await import(pathToFileURL(extraPath).href);

let result;
if (flags.includes('--errors-only')) {
  result = { errors: await runErrors(main, extra), backend: extra.backend };
} else {
  const fixture = JSON.parse(fs.readFileSync(new URL('../fixtures/vectors.json', import.meta.url), 'utf8'));
  result = { ...(await runAll({ main, extra, fixture, web: flags.includes('--web') })), backend: extra.backend,
    hadBuffer: typeof globalThis.Buffer !== 'undefined' };
}
process.stdout.write(`${JSON.stringify(result)}\n`);
