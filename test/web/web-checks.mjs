// What only the web build promises, beyond what Node's entries do: the
// exports of require('xxhash-napi') and require('xxhash-napi/extra') by the
// same names (each the default export's own), the WebAssembly backend, file
// functions that refuse at once with ERR_XXHASH_NO_FILE_SYSTEM, and plain
// Uint8Arrays for bytes where there is no global Buffer.
//
//   webChecks({ main, extra })  main and extra the modules' namespaces;
//                               resolves with { checked, mismatches }

import { sameValue, show, showThrown } from './show.mjs';

export const MAIN_NAMES = ['xxh32', 'xxh64', 'xxh3', 'Xxh32', 'Xxh64'];
export const EXTRA_NAMES = ['Xxh128', 'toHex', 'toBuffer', 'hashFile', 'hashFileSync', 'hashStream', 'hashBlob', 'hashFiles',
  'createHash', 'XxHash', 'Xxh32Hash', 'Xxh64Hash', 'Xxh3Hash', 'Xxh128Hash', 'restore', 'hash', 'backend'];

const noFileSystem = (what, e) => (e instanceof Error && e.code === 'ERR_XXHASH_NO_FILE_SYSTEM'
  ? 'refused' : `${what}: ${e === undefined ? 'no throw' : showThrown(e)}`);

export async function webChecks({ main, extra }) {
  const mismatches = [];
  let checked = 0;
  const same = (row, got, want) => {
    checked++;
    if (!sameValue(got, want)) mismatches.push({ row, got: show(got), want: show(want) });
  };
  for (const [ns, names, what] of [[main, MAIN_NAMES, 'xxhash-napi'], [extra, EXTRA_NAMES, 'xxhash-napi/extra']]) {
    same(`${what} names its exports`, Object.keys(ns).filter((k) => k !== 'default').sort(), [...names].sort());
    for (const name of names) same(`${what} ${name} is the default export's`, ns[name] !== undefined && ns[name] === (ns.default || {})[name], true);
  }
  same('backend', extra.backend, 'wasm');

  let thrown;
  try {
    extra.hashFileSync('/etc/hostname', 'xxh64');
  } catch (e) {
    thrown = e;
  }
  same('hashFileSync', noFileSystem('hashFileSync', thrown), 'refused');
  thrown = undefined;
  const pending = extra.hashFile('/etc/hostname', 'xxh64');
  same('hashFile gives a Promise', pending instanceof Promise, true);
  try {
    await pending;
  } catch (e) {
    thrown = e;
  }
  same('hashFile', noFileSystem('hashFile', thrown), 'refused');
  // hashFiles may refuse as it starts or in each file's entry.
  thrown = undefined;
  try {
    for await (const entry of extra.hashFiles(['/etc/hostname'], 'xxh64')) thrown = entry.error;
  } catch (e) {
    thrown = e;
  }
  same('hashFiles', noFileSystem('hashFiles', thrown), 'refused');

  if (typeof globalThis.Buffer === 'undefined') {
    const classOf = (v) => (v === null || v === undefined ? String(v) : Object.getPrototypeOf(v) === Uint8Array.prototype ? 'Uint8Array' : show(v));
    same('toBuffer gives a Uint8Array', classOf(extra.toBuffer(1, 32)), 'Uint8Array');
    same("hash 'buffer' gives a Uint8Array", classOf(extra.hash('a', 'xxh3', { encoding: 'buffer' })), 'Uint8Array');
    same('digest() gives a Uint8Array', classOf(extra.createHash('xxh128').update('a').digest()), 'Uint8Array');
    same('save() gives a Uint8Array', classOf(extra.createHash('xxh64').update('a').save()), 'Uint8Array');
  }
  return { checked, mismatches };
}
