'use strict';
// The numbers this layer and the add-ons' C++ agree on, written once here
// and once in C++ (src/xxhash/algorithm.h, src/files/protocol.h); a test
// compiles the C++ side and holds the two to each other.

// Each algorithm's number: what the crypto-style Hasher and the file batches
// take, and what a saved state's algorithm byte holds.
const ALGORITHM_NUMBERS = Object.freeze({ __proto__: null, xxh32: 1, xxh64: 2, xxh3: 3, xxh128: 4 });

// The size of an XXH3 secret that a streaming hasher or a file batch keeps.
const SECRET_SIZE = 192;

// A file batch's records: `words` 64-bit words per path, the first its kind;
// a failed record names the step that failed by its number in STEPS.
const RECORD = Object.freeze({ __proto__: null, words: 6, hashed: 0, failed: 1, forJs: 2 });
const STEPS = Object.freeze(['open', 'fstat', 'read', 'close', undefined, 'changed']);

// fileBuffers(op, bytes): the operations of the process-wide read budget.
const BUFFER_OPS = Object.freeze({ __proto__: null, take: 0, give: 1, inUse: 2, cap: 3 });

module.exports = { ALGORITHM_NUMBERS, SECRET_SIZE, RECORD, STEPS, BUFFER_OPS };
