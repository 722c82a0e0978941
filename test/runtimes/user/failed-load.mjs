// Loads the package where its add-on's initialisation fails (the test
// project holds the fault-injection twin, told by XXH_FAIL what to fail):
// prints whether require() threw, and what, or what it returned.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
let outcome;
try {
  const m = require('xxhash-napi');
  outcome = { returned: m === undefined ? 'undefined' : Object.keys(m) };
} catch (e) {
  outcome = { threw: String(e?.message) };
}
console.log(JSON.stringify(outcome));
