'use strict';
// What a file or stream call asks for, every check made before any file is
// opened: the algorithm, its seed or secret, the chunk size (files), and
// the other options the call takes (a signal, a concurrency).
const { checkedAlgorithm, checkedOptions, checkKnown, own, seedOrSecret } = require('./options.js');
const { describe, rangeError, typeError } = require('./errors.js');
const { DEFAULT_CHUNK, MAX_CHUNK } = require('./chunks.js');

// { name, number, seed, secret, chunkSize, options, newHasher() }: `options`
// holds the values of the `extra` keys allowed beside the seed, the secret
// and (with `withChunkSize`) the chunk size.
function hashJob(caller, algorithm, options, withChunkSize, extra = []) {
  const algo = checkedAlgorithm(algorithm);
  const job = {
    name: algo.name, number: algo.number, seed: undefined, secret: undefined, chunkSize: DEFAULT_CHUNK, options: Object.create(null),
  };
  job.newHasher = () => (job.secret ? algo.withSecret(job.secret) : algo.withSeed(job.seed));
  const given = checkedOptions(options);
  if (given === null) return job;
  checkKnown(given, [...(withChunkSize ? ['seed', 'secret', 'chunkSize'] : ['seed', 'secret']), ...extra]);
  for (const key of extra) job.options[key] = own(given, key);
  const chunkSize = withChunkSize ? own(given, 'chunkSize') : undefined;
  if (chunkSize !== undefined) {
    if (!Number.isSafeInteger(chunkSize) || chunkSize < 1 || chunkSize > MAX_CHUNK) {
      const what = typeof chunkSize === 'number' ? rangeError : typeError;
      throw what(`${caller}: chunkSize must be an integer from 1 to ${MAX_CHUNK} (1 GiB), got ${describe(chunkSize)}`);
    }
    job.chunkSize = chunkSize;
  }
  Object.assign(job, seedOrSecret(algo, given));
  return job;
}

module.exports = { hashJob };
