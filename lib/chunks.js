'use strict';
// How files are read: the chunk size (an option of hashFile) and the ring of
// buffers it is read into.

const KiB = 1024;
const MiB = 1024 * KiB;
// Chosen by measurement (`npm run bench -- --files`, and each file reader
// alone, on 1 GiB files in the page cache): 512 KiB reads into a ring of 12
// buffers, so that while this thread hashes one chunk, up to 11 reads wait
// for or run on libuv's pool (4 threads by default). A shallower ring leaves
// the pool idle between callbacks, and each read costs a hand-off between
// threads, so chunks are not made smaller; a larger ring gained little and
// costs memory.
const DEFAULT_CHUNK = 512 * KiB;
const RING_BUFFERS = 12;
// The ring never holds more than this, unless two chunks are larger.
const RING_BYTES = 6 * MiB;
const MAX_CHUNK = 1024 * MiB;

module.exports = { DEFAULT_CHUNK, MAX_CHUNK, RING_BUFFERS, RING_BYTES };
