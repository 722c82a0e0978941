'use strict';

// The exports the tests know, described once: require('xxhash-napi') (the
// main add-on's own exports object), the extra add-on that
// xxhash-napi/extra builds on, and xxhash-napi/extra itself.
//
// A row is one export, dotted when it is a member of a namespace object:
//   kind      'function', 'class', 'namespace' (an object of exports) or
//             'constant'
//   native    a function's name in the add-on's failure messages
//   args      a function's argument slots, by what each position accepts:
//             'input' (a string or a Uint8Array), 'seed32' (a number),
//             'seed64' (a BigInt), 'secret' (a Uint8Array of 136 bytes or
//             more); an input names the type it is tried as first
//             (`tries`), which the input error names first
//   fixture   the key of the function's values in test/fixtures/vectors.json
//   nativeOnly  only the native add-on has it, not the WebAssembly backend
//
// The add-on rows stand in the order a load builds them: the functions, in
// groups by namespace (a namespace row where its first function is built),
// then the classes. From that order, and the Node-API calls each kind of
// export costs (BUILD_CALLS), loadSequence() derives every call a clean load
// makes, and so the number of any one of them: what the fault-injection
// tests fail at load (site()). Adding an export is its row here; no call
// number is written anywhere else.
//
// The key orders of require('xxhash-napi') and of its xxh3 namespace are the
// module's contract: MODULE_KEYS and XXH3_KEYS write them out, and the rows
// are held to them (keysOf), so that a row can never move the contract.
//
// It requires nothing, so that any child or runtime can load it by path.

// The contract: require('xxhash-napi')'s own keys and the xxh3 namespace's, in order.
const MODULE_KEYS = ['xxh32', 'xxh64', 'xxh3', 'Xxh32', 'Xxh64'];
const XXH3_KEYS = ['xxh64', 'xxh64WithSecret', 'xxh128', 'xxh128WithSecret', 'Xxh3'];

const fn = (name, native, args, more = {}) => ({ name, kind: 'function', native, args, ...more });
const input = (tries) => ({ takes: 'input', tries });
const namespace = (name) => ({ name, kind: 'namespace' });
const klass = (name, more = {}) => ({ name, kind: 'class', ...more });

// The main add-on (build/xxhash.node): what require('xxhash-napi') gives.
const INDEX = [
  fn('xxh32', 'xxh32', [input('bytes'), 'seed32'], { fixture: 'xxh32' }),
  fn('xxh64', 'xxh64', [input('bytes'), 'seed64'], { fixture: 'xxh64' }),
  namespace('xxh3'),
  fn('xxh3.xxh64', 'xxh64', [input('bytes'), 'seed64'], { fixture: 'xxh3_64' }),
  fn('xxh3.xxh64WithSecret', 'xxh64_with_secret', [input('string'), 'secret'], { fixture: 'xxh3_64_secret' }),
  fn('xxh3.xxh128', 'xxh128', [input('string'), 'seed64'], { fixture: 'xxh3_128' }),
  fn('xxh3.xxh128WithSecret', 'xxh128_with_secret', [input('string'), 'secret'], { fixture: 'xxh3_128_secret' }),
  klass('Xxh32', { seed: 'seed32' }),
  klass('Xxh64', { seed: 'seed64' }),
  klass('xxh3.Xxh3', { factories: ['withSecret', 'withSeed'] }),
];

// The extra add-on (build/xxhash_extra.node), on POSIX.
const EXTRA_ADDON = [
  namespace('encoded'),
  fn('encoded.xxh32', 'xxh32_encoded', [input('bytes'), 'seed32', 'form']),
  fn('encoded.xxh64', 'xxh64_encoded', [input('bytes'), 'seed64', 'form']),
  fn('encoded.xxh3', 'xxh3_64_encoded', [input('bytes'), 'seed64', 'form']),
  fn('encoded.xxh3WithSecret', 'xxh3_64_with_secret_encoded', [input('string'), 'secret', 'form']),
  fn('encoded.xxh128', 'xxh3_128_encoded', [input('string'), 'seed64', 'form']),
  fn('encoded.xxh128WithSecret', 'xxh3_128_with_secret_encoded', [input('string'), 'secret', 'form']),
  fn('hashFileBatch', 'hash_file_batch', [], { nativeOnly: true }),
  fn('fileBuffers', 'file_buffers', [], { nativeOnly: true }),
  klass('Xxh128', { factories: ['withSecret', 'withSeed'] }),
  klass('Hasher', { factories: ['copy', 'restore', 'withSecret', 'withSeed'] }),
];

// xxhash-napi/extra (extra.js), in key order.
const EXTRA = [
  klass('Xxh128'),
  ...['toHex', 'toBuffer', 'hashFile', 'hashFileSync', 'hashStream', 'hashBlob', 'hashFiles', 'createHash'].map((name) => fn(name)),
  ...['XxHash', 'Xxh32Hash', 'Xxh64Hash', 'Xxh3Hash', 'Xxh128Hash'].map((name) => klass(name)),
  fn('restore'),
  fn('hash'),
  { name: 'backend', kind: 'constant' },
];

// --- what a load builds, and the Node-API calls it makes ------------------------

// The calls one export costs a load, in order, each with the name it gives
// Node-API (`key`: the export's own key; `space`: its namespace's; none).
// A class in a namespace first fetches the namespace object back.
const BUILD_CALLS = {
  function: [['napi_create_function', 'key'], ['napi_set_named_property', 'key']],
  namespace: [['napi_create_object'], ['napi_set_named_property', 'key']],
  class: [['napi_define_class', 'key'], ['napi_set_named_property', 'key']],
  namespacedClass: [['napi_get_named_property', 'space'], ['napi_define_class', 'key'], ['napi_set_named_property', 'key']],
};

// After the exports, every load probes how the runtime departs from Node
// (src/binding/quirks.cc), one step each: undefined to probe with, its
// uint32 conversion, a function called without `new` that asks for
// new.target, and a class whose method is called on undefined, Node's
// refusal of which is taken aside.
const PROBE_STEPS = [
  ['undefined', 'napi_get_undefined'],
  ['seed conversion', 'napi_get_value_uint32'],
  ['function', 'napi_create_function', 'probe'],
  ['call without new', 'napi_call_function'],
  ['new.target', 'napi_get_new_target'],
  ['class', 'napi_define_class', 'Probe'],
  ['prototype', 'napi_get_named_property', 'prototype'],
  ['method', 'napi_get_named_property', 'probe'],
  ['method call', 'napi_call_function'],
  ['refusal pending', 'napi_is_exception_pending'],
  ['refusal cleared', 'napi_get_and_clear_last_exception'],
];

const spaceOf = (name) => (name.includes('.') ? name.slice(0, name.indexOf('.')) : null);
const bare = (name) => name.slice(name.indexOf('.') + 1);
const buildCalls = (row) => (row.kind === 'class' && spaceOf(row.name) ? BUILD_CALLS.namespacedClass : BUILD_CALLS[row.kind]);

// Every call of a clean load, in order: { row, fn, n, label }, n counting the
// calls of fn from the start of the load, label the name the call is given;
// the probes' `row` is `probe: <step>`.
function loadSequence(rows) {
  const counts = {};
  const call = (row, fnName, label) => ({ row, fn: fnName, n: (counts[fnName] = (counts[fnName] || 0) + 1), label });
  const labelOf = (row, what) => (what === 'key' ? bare(row.name) : what === 'space' ? spaceOf(row.name) : undefined);
  return [
    ...rows.flatMap((row) => buildCalls(row).map(([fnName, what]) => call(row.name, fnName, labelOf(row, what)))),
    ...PROBE_STEPS.map(([step, fnName, label]) => call(`probe: ${step}`, fnName, label)),
  ];
}

// Calls per Node-API function of a clean load.
function loadCounts(rows) {
  const counts = {};
  for (const c of loadSequence(rows)) counts[c.fn] = c.n;
  return counts;
}

// The number, within the load, of the call of `fnName` that builds the row
// `name` (or makes the probe step `probe: <step>`).
function site(rows, name, fnName) {
  const found = loadSequence(rows).find((c) => c.row === name && c.fn === fnName);
  if (!found) throw new Error(`a load makes no ${fnName} for ${name}`);
  return found.n;
}

const callText = (c) => (c ? `${c.fn}${c.label ? ` ${c.label}` : ''}` : 'no more calls');

// Held against a traced load's calls ([{ fn, label }, ...] in order): null
// when they are the derived sequence, else what differs, naming the first
// row that is off.
function sequenceProblem(rows, calls) {
  const want = loadSequence(rows);
  for (let i = 0; i < Math.max(want.length, calls.length); i++) {
    const w = want[i];
    const got = calls[i];
    if (w && got && got.fn === w.fn && (got.label || undefined) === w.label) continue;
    if (!w) return `the load made ${calls.length - want.length} calls past the rows and probes, from ${callText(got)}`;
    const row = rows.find((r) => r.name === w.row);
    const costs = row ? buildCalls(row).map(([fnName]) => fnName).join(', ') : 'its probe step';
    return `row ${w.row}${row ? ` (${row.kind})` : ''} is off: call ${i + 1} of the load should be ` +
      `${callText(w)} (#${w.n}), but the load made ${callText(got)} there. The rows stand in the order ` +
      `the load builds them (functions by namespace, then classes); this one costs ${costs}`;
  }
  return null;
}

// --- names ---------------------------------------------------------------------

const names = (rows, kind) => rows.filter((r) => !kind || r.kind === kind).map((r) => r.name);
// The keys of one object: the exports (space null) or a namespace.
const keysOf = (rows, space = null) => rows.filter((r) => spaceOf(r.name) === space).map((r) => bare(r.name));
const rowOf = (rows, name) => {
  const row = rows.find((r) => r.name === name);
  if (!row) throw new Error(`no export row ${name}`);
  return row;
};
// A row's value in a loaded module.
const valueOf = (mod, name) => name.split('.').reduce((object, key) => object[key], mod);

// The rows must give the contract's keys.
for (const [got, want, what] of [[keysOf(INDEX), MODULE_KEYS, 'require(\'xxhash-napi\')'],
  [keysOf(INDEX, 'xxh3'), XXH3_KEYS, 'xxh3']]) {
  if (got.join() !== want.join()) throw new Error(`the ${what} rows give keys ${got}, the contract ${want}`);
}

module.exports = {
  MODULE_KEYS, XXH3_KEYS, INDEX, EXTRA_ADDON, EXTRA, BUILD_CALLS, PROBE_STEPS,
  loadSequence, loadCounts, site, sequenceProblem, names, keysOf, rowOf, valueOf, spaceOf, bare,
};
