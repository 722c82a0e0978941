'use strict';

// A child of test/inject.test.js: loads the add-on named by XXH_LOAD_ADDON
// (either twin) through process.dlopen into a fresh module object, so that
// what was built despite a failed Node-API call stays visible, and prints
// one JSON line: { load, names, kinds }. `names` are dotted for the members
// of a namespace object. `kinds` (unless XXH_LOAD_KINDS is 0, as for a trace
// of the load's calls alone) tells apart two exports of one name: a class by
// its name, a function by what it makes of one input (xxh64 and xxh3.xxh64
// differ only there). Those calls come after the load, so the load's own
// call numbers stay as they are. XXH_LOAD_CLASSES and XXH_LOAD_SECRETS (JSON
// arrays) name the keys that are classes and the functions that take a
// secret.

const { outcome } = require('../helpers/outcome');
const { bytes, secret, done } = require('./inject-inputs');

const withKinds = process.env.XXH_LOAD_KINDS !== '0';
const classes = JSON.parse(process.env.XXH_LOAD_CLASSES || '[]');
const secretTakers = JSON.parse(process.env.XXH_LOAD_SECRETS || '[]');

const mod = { exports: {} };
const load = outcome(() => { process.dlopen(mod, process.env.XXH_LOAD_ADDON); });
const kindOf = (name, value) => {
  if (typeof value !== 'function') return typeof value;
  if (classes.includes(name)) return `class ${value.name}`;
  return outcome(() => (secretTakers.includes(name) ? value(bytes, secret) : value(bytes)));
};
const names = [];
const kinds = {};
const add = (name, key, value) => {
  names.push(name);
  if (withKinds) kinds[name] = kindOf(key, value);
};
for (const [key, value] of Object.entries(mod.exports)) {
  add(key, key, value);
  if (value !== null && typeof value === 'object') {
    for (const [sub, member] of Object.entries(value)) add(`${key}.${sub}`, sub, member);
  }
}
done({ load, names, kinds });
