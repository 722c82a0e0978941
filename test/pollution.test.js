'use strict';
// Only an options object's own properties count: with a value planted on
// Object.prototype for every option xxhash-napi/extra reads (seed, secret,
// encoding, algorithm, chunk size, concurrency, signal, outputLength) and for
// the fields of its algorithm table, every entry point gives what it gave
// before, and the mistakes it refused it still refuses in the same words.
// In a child, on the backend this run is against: the pollution is for good.
const { it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { lastJson, runNode } = require('./helpers/child');

it('a polluted Object.prototype changes no result and no error of any entry point', () => {
  const r = runNode({ code: `require(${JSON.stringify(path.join(__dirname, 'workloads', 'polluted-options.js'))})` });
  const { before, after, failed } = lastJson(r);
  assert.equal(failed, undefined, failed);
  assert.equal(r.status, 0, r.tail);
  assert.deepEqual(after, before);
  for (const key of ['xxh32 with a secret', 'xxh64 hash() with a secret', 'hashFile xxh32 with a secret', 'an unknown algorithm',
    'hash() of an algorithm named for an Object method', 'restore as another algorithm']) {
    assert.notEqual(before[key], 'no error', key);
  }
});
