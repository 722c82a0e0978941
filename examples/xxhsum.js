#!/usr/bin/env node
// A small xxhsum (0.8.1) work-alike on top of this add-on: same output lines,
// same checksum-file formats and the same exit status, so its output and
// xxhsum's can be checked by either program. Files are hashed with
// hashFiles (xxhash-napi/extra), in order, on libuv's thread pool (-j N files
// at once); standard input with the streaming classes. Checksum files are
// read a chunk at a time, keeping only the lines not yet reported.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const tty = require('node:tty');
const { xxh3, Xxh32, Xxh64 } = require('..');
const { Xxh128, hashFiles, toHex } = require('../extra');

const PROG = path.basename(process.argv[1] || 'xxhsum.js');
const MiB = 1024 * 1024;
// Standard input's chunk; files are read as hashFiles reads them (a file
// smaller than 512 KiB in one read, a larger one 512 KiB at a time) unless
// --chunk-size says otherwise.
const DEFAULT_CHUNK = 1 * MiB;
const MAX_JOBS = 64;
const ASCII = /^[\x01-\x7f]*$/;

// Indexed by the -H number. `tag` is the BSD-style line's name, `name`
// hashFile's name for it, `bits` the digest's width.
const ALGORITHMS = [
  { tag: 'XXH32', name: 'xxh32', bits: 32, stream: () => new Xxh32(0) },
  { tag: 'XXH64', name: 'xxh64', bits: 64, stream: () => new Xxh64(0n) },
  { tag: 'XXH128', name: 'xxh128', bits: 128, stream: () => Xxh128.withSeed(0n) },
  { tag: 'XXH3', name: 'xxh3', bits: 64, stream: () => xxh3.Xxh3.withSeed(0n) },
];
const H_VALUES = { 0: 0, 1: 1, 2: 2, 3: 3, 32: 0, 64: 1, 128: 2 };

const USAGE = `Usage: ${PROG} [options] [files]

Print or verify xxHash checksums, in the formats of xxhsum 0.8.1.
With no file, or when a file is '-', reads standard input.

Options:
  -H#              algorithm: 0=XXH32, 1=XXH64, 2=XXH128, 3=XXH3
                   (or 32, 64, 128; default: 1)
  -c, --check      read checksums from [files] and check them
      --tag        produce BSD-style checksum lines
      --little-endian  digests in little-endian byte order
      --chunk-size=N   read N bytes at a time (files: default 512K, a
                   smaller file in one read; standard input: ${DEFAULT_CHUNK / MiB}M)
  -j N             hash up to N files at once (1 to ${MAX_JOBS}; default 1);
                   output stays in the order given
  -h, --help       show this help
  -V, --version    show the version

Only when checking (-c):
  -q, --quiet      don't print OK for each verified file
      --status     print nothing; the exit status tells the result
      --strict     fail on improperly formatted checksum lines
  -w, --warn       warn about improperly formatted checksum lines

Every algorithm reads in chunks of bounded size, so any file size hashes
in bounded memory.

Exit status: 0 on success, 1 on bad usage, if an input could not be read or
if a checksum did not match, as in xxhsum.
`;

class UsageError extends Error {}

function parseArgs(argv) {
  const opts = {
    algorithm: 1, check: false, tag: false, littleEndian: false, chunkSize: undefined,
    quiet: false, status: false, strict: false, warn: false, help: false, version: false, files: [], jobs: 1,
  };
  const longFlags = {
    '--check': 'check', '--tag': 'tag', '--little-endian': 'littleEndian', '--quiet': 'quiet',
    '--status': 'status', '--strict': 'strict', '--warn': 'warn', '--help': 'help', '--version': 'version',
  };
  const shortFlags = { c: 'check', q: 'quiet', w: 'warn', h: 'help', V: 'version' };
  let i = 0;
  // Like xxhsum, options end at the first file name (or at `--`).
  for (; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--') { i++; break; }
    if (arg === '-' || !arg.startsWith('-')) break;
    if (arg.startsWith('--')) {
      const [name, value] = splitOnce(arg, '=');
      if (name === '--chunk-size') {
        opts.chunkSize = parseSize(value === undefined ? argv[++i] : value);
      } else if (longFlags[name] && value === undefined) {
        opts[longFlags[name]] = true;
      } else {
        throw new UsageError(`unknown option '${arg}'`);
      }
      continue;
    }
    for (let j = 1; j < arg.length; j++) {
      const letter = arg[j];
      if (letter === 'j') {
        const text = arg.length > j + 1 ? arg.slice(j + 1) : argv[++i];
        const jobs = /^\d+$/.test(text || '') ? Number(text) : NaN;
        if (!(jobs >= 1 && jobs <= MAX_JOBS)) throw new UsageError(`bad -j '${text}' (1 to ${MAX_JOBS})`);
        opts.jobs = jobs;
        break;
      }
      if (letter === 'H') {
        const digits = arg.slice(j + 1);
        if (!Object.prototype.hasOwnProperty.call(H_VALUES, digits)) throw new UsageError(`unknown algorithm '-H${digits}'`);
        opts.algorithm = H_VALUES[digits];
        break;
      }
      if (!shortFlags[letter]) throw new UsageError(`unknown option '-${letter}'`);
      opts[shortFlags[letter]] = true;
    }
  }
  opts.files = argv.slice(i);
  return opts;
}

function splitOnce(text, separator) {
  const at = text.indexOf(separator);
  return at < 0 ? [text] : [text.slice(0, at), text.slice(at + 1)];
}

function parseSize(text) {
  const match = /^(\d+)([KkMm]?)$/.exec(text || '');
  const size = match ? Number(match[1]) * ({ '': 1, k: 1024, m: MiB }[match[2].toLowerCase()]) : NaN;
  if (!(size >= 1 && size <= 256 * MiB)) throw new UsageError(`bad --chunk-size '${text}' (1 byte to 256M)`);
  return size;
}

// --- reading -----------------------------------------------------------------

const pause = new Int32Array(new SharedArrayBuffer(4));

// A blocking read even when an inherited descriptor is non-blocking.
function readSome(fd, buffer, offset, length, position) {
  for (;;) {
    try {
      return fs.readSync(fd, buffer, offset, length, position);
    } catch (error) {
      if (error.code !== 'EAGAIN') throw error;
      Atomics.wait(pause, 0, 0, 5);
    }
  }
}

let stdinChunk = null;

// Digest of standard input as a BigInt, read in chunks as they come.
function hashStdin(algorithm, chunkSize) {
  // A closed stdin is empty input: Node opens /dev/null read-write on it before any script runs, just as `<>/dev/null`.
  const chunk = stdinChunk || (stdinChunk = Buffer.allocUnsafe(chunkSize));
  const state = ALGORITHMS[algorithm].stream();
  for (;;) {
    const n = readSome(0, chunk, 0, chunk.length, null);
    if (n === 0) break;
    state.update(n === chunk.length ? chunk : chunk.subarray(0, n));
  }
  return BigInt(state.digest());
}

// Output, gathered into large writes: one write per line would cost more
// than hashing a small file. Flushed before anything goes to standard error.
const pending = [];
let pendingBytes = 0;
let pendingLatin1 = false;
// `latin1`: the text stands for bytes, one per character; otherwise it is
// written as UTF-8 (file names from the command line).
function out(text, latin1 = false) {
  if (latin1 !== pendingLatin1) {
    flush();
    pendingLatin1 = latin1;
  }
  pending.push(text);
  pendingBytes += text.length;
  if (pendingBytes >= 64 * 1024) flush();
}
function flush() {
  if (pending.length === 0) return;
  const data = Buffer.from(pending.join(''), pendingLatin1 ? 'latin1' : 'utf8');
  pending.length = 0;
  pendingBytes = 0;
  for (let at = 0; at < data.length;) {
    try {
      at += fs.writeSync(1, data, at);
    } catch (error) {
      if (error.code === 'EAGAIN') Atomics.wait(pause, 0, 0, 1);
      else if (error.code === 'EPIPE') process.exit(process.exitCode || 0);
      else throw error;
    }
  }
}
function err(text) {
  flush();
  process.stderr.write(text);
}

// Each input's { hash } or { error }, in order, to `each`: files through
// hashFiles, '-' (standard input) in its place. Names read from checksum
// files come as Buffers and always mean files.
async function hashInputs(names, algorithm, opts, each) {
  const options = { concurrency: opts.jobs, ...(opts.chunkSize ? { chunkSize: opts.chunkSize } : {}) };
  for (let at = 0; at < names.length;) {
    if (names[at] === '-') {
      let result;
      try {
        result = { hash: hashStdin(algorithm, opts.chunkSize || DEFAULT_CHUNK) };
      } catch (error) {
        result = { error };
      }
      each(result, at++);
      continue;
    }
    let end = at;
    while (end < names.length && names[end] !== '-') end++;
    for await (const result of hashFiles(names.slice(at, end), ALGORITHMS[algorithm].name, options)) each(result, at++);
  }
}

// --- formatting and parsing digests ------------------------------------------

function digestHex(digest, bits, littleEndian) {
  const hex = toHex(digest, bits);
  return littleEndian ? reverseBytes(hex) : hex;
}

function reverseBytes(hex) {
  return hex.match(/../g).reverse().join('');
}

// One line as xxhsum prints it: XXH3 always uses the BSD style, since a bare
// 16-digit line already means XXH64.
function formatLine(name, digest, algorithm, opts) {
  const algo = ALGORITHMS[algorithm];
  const hex = digestHex(digest, algo.bits, opts.littleEndian);
  if (opts.tag || algorithm === 3) {
    return `${algo.tag}${opts.littleEndian ? '_LE' : ''} (${name}) = ${hex}\n`;
  }
  return `${hex}  ${name}\n`;
}

// Parses one checksum line the way xxhsum 0.8.1 does. `line` is a latin1
// string, one character per byte, so any file name survives the round trip.
// Returns { name, algorithm, digest } or null when the line is malformed.
function parseLine(line, littleEndian) {
  const firstSpace = line.indexOf(' ');
  if (firstSpace < 0 || firstSpace + 1 >= line.length) return null;
  let hex;
  let algorithm;
  let name;
  let reversed = littleEndian;
  if (line[firstSpace + 1] === '(') {
    // BSD style: TAG (name) = hex
    const lastSpace = line.lastIndexOf(' ');
    if (lastSpace - firstSpace < 5 || line.slice(lastSpace - 3, lastSpace) !== ') =') return null;
    const tag = line.slice(0, firstSpace);
    reversed = tag.includes('_LE');
    hex = line.slice(lastSpace + 1);
    name = line.slice(firstSpace + 2, lastSpace - 3);
    // Tags are matched by prefix and anything else counts as XXH64, as in xxhsum.
    algorithm = tag.startsWith('XXH128') ? 2 : tag.startsWith('XXH32') ? 0
      : tag.startsWith('XXH64') ? 1 : tag.startsWith('XXH3') ? 3 : 1;
  } else {
    // GNU style: hex, a space, one marker character (' ' or '*'), name.
    hex = line.slice(0, firstSpace);
    name = line.slice(firstSpace + 2);
    algorithm = { 8: 0, 16: 1, 32: 2 }[hex.length];
  }
  if (algorithm === undefined || ALGORITHMS[algorithm].bits / 4 !== hex.length) return null;
  if (!/^[0-9a-fA-F]+$/.test(hex)) return null;
  const digest = BigInt(`0x${reversed ? reverseBytes(hex) : hex}`);
  return { name, algorithm, digest };
}

// --- the two modes -----------------------------------------------------------

function errorText(error) {
  if (error.code === 'EISDIR') return 'Is a directory';
  // Node's message is "CODE: description, syscall 'path'"; keep the description.
  const match = /^[A-Z0-9_]+: ([^,]+)/.exec(error.message);
  const text = match ? match[1] : error.message;
  return text.charAt(0).toUpperCase() + text.slice(1);
}

async function hashAll(opts) {
  let ok = true;
  const files = opts.files.length ? opts.files : ['-'];
  await hashInputs(files, opts.algorithm, opts, ({ hash, error }, index) => {
    const file = files[index];
    const display = file === '-' ? 'stdin' : file;
    if (error) {
      if (error.code === 'EISDIR') err(`${PROG}: ${file}: Is a directory\n`);
      else if (error.syscall === 'open') err(`Error: Could not open '${file}': ${errorText(error)}.\n`);
      else if (file === '-' && error.code === 'EBADF') err('Error: a failure occurred reading the input file.\n');
      else err(`Error: Could not read '${display}': ${errorText(error)}.\n`);
      ok = false;
      return;
    }
    out(formatLine(display, hash, opts.algorithm, opts));
  });
  return ok;
}

function plural(count, one, many) {
  return `${count} ${count === 1 ? one : many}`;
}

// A checksum line is read into at most 32 KiB, as in xxhsum: 32,766 bytes
// and the newline, or 32,767 bytes ending the file. A longer one's bytes are
// skipped as they come, so no line, however long, is ever held whole.
const MAX_LINE = 32767;
const TOO_LONG = Symbol('line too long');

// The lines of an open checksum file, each as a latin1 string (one character
// per byte, so any file name survives the round trip), or TOO_LONG; null at
// its end. Read a chunk at a time, as the lines are asked for. A read that
// fails ends the lines, and is kept in `error`.
class LineReader {
  constructor(fd) {
    this.fd = fd;
    this.chunk = Buffer.allocUnsafe(64 * 1024);
    this.lines = [];
    this.at = 0;
    this.partial = '';
    this.skipping = false;
    this.ended = false;
    this.error = null;
  }

  next() {
    while (this.at >= this.lines.length) {
      if (this.ended) return null;
      this.fill();
    }
    return this.lines[this.at++];
  }

  fill() {
    this.lines = [];
    this.at = 0;
    let n = 0;
    try {
      n = readSome(this.fd, this.chunk, 0, this.chunk.length, null);
    } catch (error) {
      this.error = error;
    }
    if (n === 0) {
      this.ended = true;
      if (this.error) return;
      if (this.skipping) this.lines.push(TOO_LONG);
      else if (this.partial !== '') this.lines.push(this.partial);
      return;
    }
    let start = 0;
    if (this.skipping) {
      // Bytes of a line already too long are only searched for its end.
      start = this.chunk.subarray(0, n).indexOf(10) + 1;
      if (start === 0) return;
      this.skipping = false;
      this.lines.push(TOO_LONG);
    }
    const parts = this.chunk.toString('latin1', start, n).split('\n');
    parts[0] = this.partial + parts[0];
    this.partial = parts.pop();
    if (this.partial.length > MAX_LINE) {
      this.partial = '';
      this.skipping = true;
    }
    for (let i = 0; i < parts.length; i++) if (parts[i].length >= MAX_LINE) parts[i] = TOO_LONG;
    if (this.lines.length === 0) this.lines = parts;
    else this.lines.push(...parts);
  }
}

// First in, first out; what is taken is let go, so that the memory held is
// what waits, not all that has passed through.
class Fifo {
  constructor() {
    this.items = [];
    this.head = 0;
  }

  get length() {
    return this.items.length - this.head;
  }

  push(item) {
    this.items.push(item);
  }

  shift() {
    const item = this.items[this.head];
    this.items[this.head++] = undefined;
    if (this.head >= 1024 && this.head * 2 >= this.items.length) {
      this.items = this.items.slice(this.head);
      this.head = 0;
    }
    return item;
  }
}

// Verifies one checksum file; messages and wording follow xxhsum's.
async function checkFile(file, opts) {
  if (file === '-') return checkLines(file, new LineReader(0), opts);
  let fd;
  try {
    fd = fs.openSync(file, 'r');
  } catch (error) {
    err(`Error: Could not open '${file}': ${errorText(error)}\n`);
    return false;
  }
  try {
    return await checkLines(file, new LineReader(fd), opts);
  } finally {
    fs.closeSync(fd);
  }
}

async function checkLines(file, reader, opts) {
  const shownName = file === '-' ? 'stdin' : file;
  // Names and messages as latin1 text, one character per byte of the
  // checksum file, so that any file name is written back as it was read.
  const say = (text) => { if (!opts.status) out(text, true); };
  const shownBytes = Buffer.from(shownName).toString('latin1');
  const count = { good: 0, bad: 0, unreadable: 0, mismatched: 0 };
  let tooLong = false;
  // Lines are parsed as the files they name are asked for, so that hashing
  // starts at once; each algorithm's files go through one hashFiles, in
  // order, and the report keeps the order of the lines. Only lines not yet
  // reported are kept.
  const entries = new Fifo();
  const waiting = [new Fifo(), new Fifo(), new Fifo(), new Fifo()];
  let lineNumber = 0;
  let ended = false;
  const parseMore = () => {
    for (let k = 0; k < 64; k++) {
      const line = reader.next();
      if (line === null) {
        ended = true;
        return;
      }
      lineNumber++;
      if (line === TOO_LONG) {
        entries.push({ tooLong: true, line: lineNumber });
        continue;
      }
      const entry = parseLine(line, opts.littleEndian);
      if (!entry) {
        entries.push({ bad: true, line: lineNumber });
        continue;
      }
      entry.where = `${shownBytes}:${lineNumber}`;
      entries.push(entry);
      waiting[entry.algorithm].push(entry);
    }
  };
  function* namesOf(algorithm) {
    const mine = waiting[algorithm];
    for (;;) {
      while (mine.length === 0 && !ended) parseMore();
      if (mine.length === 0) return;
      // An ASCII name is the same bytes as a string, which hashFiles passes
      // on faster; any other is given as its bytes.
      const { name } = mine.shift();
      yield ASCII.test(name) ? name : Buffer.from(name, 'latin1');
    }
  }
  const streams = new Map();
  const options = { concurrency: opts.jobs, ...(opts.chunkSize ? { chunkSize: opts.chunkSize } : {}) };
  for (;;) {
    while (entries.length === 0 && !ended) parseMore();
    if (entries.length === 0) break;
    const entry = entries.shift();
    if (entry.tooLong) {
      // Where xxhsum stops reading the file; the lines after it are still
      // checked here, so that one bad line hides no others.
      tooLong = true;
      err(`${shownName}:${entry.line}: Error: Line too long.\n`);
      continue;
    }
    if (entry.bad) {
      count.bad++;
      if (opts.warn) err(`${shownName}:${entry.line}: Error: Improperly formatted checksum line.\n`);
      continue;
    }
    count.good++;
    if (!streams.has(entry.algorithm)) {
      const results = hashFiles(namesOf(entry.algorithm), ALGORITHMS[entry.algorithm].name, options);
      streams.set(entry.algorithm, results[Symbol.asyncIterator]());
    }
    const { value: { hash, error } } = await streams.get(entry.algorithm).next();
    const { name, where } = entry;
    if (error) {
      count.unreadable++;
      say(`${where}: Could not open or read '${name}': ${errorText(error)}.\n`);
      continue;
    }
    if (BigInt(hash) === entry.digest) {
      if (!opts.quiet) say(`${name}: OK\n`);
    } else {
      count.mismatched++;
      say(`${name}: FAILED\n`);
    }
  }
  if (reader.error) {
    err(`Error: Could not open '${file}': ${errorText(reader.error)}\n`);
    return false;
  }
  if (count.good === 0) {
    err(`${shownName}: no properly formatted xxHash checksum lines found\n`);
    return false;
  }
  if (count.bad) say(`${plural(count.bad, 'line is', 'lines are')} improperly formatted\n`);
  if (count.unreadable) say(`${plural(count.unreadable, 'listed file', 'listed files')} could not be read\n`);
  if (count.mismatched) say(`${plural(count.mismatched, 'computed checksum', 'computed checksums')} did NOT match\n`);
  return !tooLong && !(opts.strict && count.bad) && count.unreadable === 0 && count.mismatched === 0;
}

async function main(argv) {
  let opts;
  try {
    opts = parseArgs(argv);
  } catch (error) {
    if (!(error instanceof UsageError)) throw error;
    process.stderr.write(`${PROG}: ${error.message}\n\n${USAGE}`);
    return 1;
  }
  if (opts.help) {
    process.stdout.write(USAGE);
    return 0;
  }
  if (opts.version) {
    process.stdout.write(`${PROG} (xxhash-napi ${require('../package.json').version}), xxhsum 0.8.1 compatible\n`);
    return 0;
  }
  // Like xxhsum: an implicit stdin must not be someone's keyboard.
  if (opts.files.length === 0 && tty.isatty(0)) {
    process.stderr.write(`${PROG}: standard input is a terminal; name a file, or '-' to read it anyway\n\n${USAGE}`);
    return 1;
  }
  // Enough pool threads for the files hashed at once; libuv reads this
  // when the pool first starts, which it has not yet.
  if (opts.jobs > 4 && !process.env.UV_THREADPOOL_SIZE) process.env.UV_THREADPOOL_SIZE = String(opts.jobs);
  if (!opts.check) return (await hashAll(opts)) ? 0 : 1;
  let ok = true;
  for (const file of opts.files.length ? opts.files : ['-']) ok = (await checkFile(file, opts)) && ok;
  return ok ? 0 : 1;
}

// A closed reader (`| head`) is not an error worth a stack trace.
process.stdout.on('error', (error) => {
  if (error.code === 'EPIPE') process.exit(process.exitCode || 0);
  throw error;
});

main(process.argv.slice(2)).then((status) => {
  flush();
  process.exitCode = status;
});
