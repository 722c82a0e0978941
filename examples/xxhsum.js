#!/usr/bin/env node
// A small xxhsum (0.8.1) work-alike on top of this add-on: same output lines,
// same checksum-file formats and the same exit status, so its output and
// xxhsum's can be checked by either program.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const tty = require('node:tty');
const { xxh3, Xxh32, Xxh64 } = require('..');

const PROG = path.basename(process.argv[1] || 'xxhsum.js');
const MiB = 1024 * 1024;
const GiB = 1024 * MiB;
// The add-on has no streaming XXH128 state, so -H2 holds the input whole;
// past this size refuse instead of risking the machine's memory.
const WHOLE_INPUT_LIMIT = 1 * GiB; // as worded in USAGE and tooLarge()
// Below this a progress line would only flicker.
const PROGRESS_THRESHOLD = 256 * MiB;
const DEFAULT_CHUNK = 1 * MiB;

// Indexed by the -H number. `tag` is the BSD-style line's name, `hexLength`
// the canonical digest's width in hex digits.
const ALGORITHMS = [
  { tag: 'XXH32', hexLength: 8, stream: () => new Xxh32(0) },
  { tag: 'XXH64', hexLength: 16, stream: () => new Xxh64(0n) },
  { tag: 'XXH128', hexLength: 32, whole: (bytes) => xxh3.xxh128(bytes) },
  { tag: 'XXH3', hexLength: 16, stream: () => xxh3.Xxh3.withSeed(0n) },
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
      --chunk-size=N   read files N bytes at a time (default: ${DEFAULT_CHUNK})
  -h, --help       show this help
  -V, --version    show the version

Only when checking (-c):
  -q, --quiet      don't print OK for each verified file
      --status     print nothing; the exit status tells the result
      --strict     fail on improperly formatted checksum lines
  -w, --warn       warn about improperly formatted checksum lines

-H0, -H1 and -H3 read in fixed-size chunks, so any file size hashes in
bounded memory. -H2 (XXH128) reads each input whole and refuses inputs over
${WHOLE_INPUT_LIMIT / GiB} GiB.

Exit status: 0 on success, 1 if an input could not be read or a checksum
did not match, 2 on bad usage.
`;

class UsageError extends Error {}

function parseArgs(argv) {
  const opts = {
    algorithm: 1, check: false, tag: false, littleEndian: false, chunkSize: DEFAULT_CHUNK,
    quiet: false, status: false, strict: false, warn: false, help: false, version: false, files: [],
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

// An input to hash: a named file, or standard input for the argument '-'.
// Names read from checksum files come as Buffers and always mean files.
function openInput(pathOrDash, display) {
  if (pathOrDash === '-') {
    return { fd: 0, display: 'stdin', stat: fs.fstatSync(0), close() {} };
  }
  const fd = fs.openSync(pathOrDash, 'r');
  let stat;
  try {
    stat = fs.fstatSync(fd);
  } catch (error) {
    fs.closeSync(fd);
    throw error;
  }
  return { fd, display, stat, close: () => fs.closeSync(fd) };
}

class Progress {
  constructor(name, total) {
    this.enabled = tty.isatty(2) && total > PROGRESS_THRESHOLD;
    this.name = name;
    this.total = total;
    this.shownAt = 0;
  }

  update(done) {
    if (!this.enabled) return;
    const now = Date.now();
    if (now - this.shownAt < 200) return;
    this.shownAt = now;
    process.stderr.write(`\r${this.name}: ${formatSize(done)} / ${formatSize(this.total)} `);
  }

  finish() {
    if (this.enabled && this.shownAt) process.stderr.write('\r\x1b[K');
  }
}

function formatSize(bytes) {
  return bytes < GiB ? `${Math.floor(bytes / MiB)} MiB` : `${(bytes / GiB).toFixed(1)} GiB`;
}

// Digest of the whole input as a BigInt.
function hashInput(input, algorithm, chunk) {
  const algo = ALGORITHMS[algorithm];
  const regular = input.stat.isFile();
  const progress = new Progress(input.display, regular ? input.stat.size : 0);
  try {
    if (algo.whole) return BigInt(algo.whole(readWhole(input, chunk)));
    const state = algo.stream();
    let done = 0;
    for (;;) {
      const n = readSome(input.fd, chunk, 0, chunk.length, null);
      if (n === 0) break;
      state.update(n === chunk.length ? chunk : chunk.subarray(0, n));
      done += n;
      progress.update(done);
    }
    return BigInt(state.digest());
  } finally {
    progress.finish();
  }
}

function tooLarge(size) {
  const error = new Error(`too large for -H2 (${size === undefined ? 'over 1 GiB' : formatSize(size)}): ` +
    'XXH128 reads inputs whole, up to 1 GiB; -H0, -H1 and -H3 have no limit');
  error.code = 'E2BIG_WHOLE';
  return error;
}

function readWhole(input, chunk) {
  if (input.stat.isFile()) {
    if (input.stat.size > WHOLE_INPUT_LIMIT) throw tooLarge(input.stat.size);
    return fs.readFileSync(input.fd);
  }
  // Pipes and devices have no size up front: gather, checking as we go.
  const parts = [];
  let total = 0;
  for (;;) {
    const n = readSome(input.fd, chunk, 0, chunk.length, null);
    if (n === 0) break;
    total += n;
    if (total > WHOLE_INPUT_LIMIT) throw tooLarge();
    parts.push(Buffer.from(chunk.subarray(0, n)));
  }
  return Buffer.concat(parts, total);
}

// --- formatting and parsing digests ------------------------------------------

function toHex(digest, hexLength, littleEndian) {
  const hex = digest.toString(16).padStart(hexLength, '0');
  return littleEndian ? reverseBytes(hex) : hex;
}

function reverseBytes(hex) {
  return hex.match(/../g).reverse().join('');
}

// One line as xxhsum prints it: XXH3 always uses the BSD style, since a bare
// 16-digit line already means XXH64.
function formatLine(name, digest, algorithm, opts) {
  const algo = ALGORITHMS[algorithm];
  const hex = toHex(digest, algo.hexLength, opts.littleEndian);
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
  if (algorithm === undefined || ALGORITHMS[algorithm].hexLength !== hex.length) return null;
  if (!/^[0-9a-fA-F]+$/.test(hex)) return null;
  const digest = BigInt(`0x${reversed ? reverseBytes(hex) : hex}`);
  return { name, algorithm, digest };
}

// --- the two modes -----------------------------------------------------------

function errorText(error) {
  if (error.code === 'EISDIR') return 'Is a directory';
  if (error.code === 'E2BIG_WHOLE') return error.message;
  // Node's message is "CODE: description, syscall 'path'"; keep the description.
  const match = /^[A-Z0-9_]+: ([^,]+)/.exec(error.message);
  const text = match ? match[1] : error.message;
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function hashFiles(opts, chunk) {
  let ok = true;
  const files = opts.files.length ? opts.files : ['-'];
  for (const file of files) {
    let input;
    try {
      input = openInput(file, file);
    } catch (error) {
      process.stderr.write(`Error: Could not open '${file}': ${errorText(error)}.\n`);
      ok = false;
      continue;
    }
    try {
      if (input.stat.isDirectory()) {
        process.stderr.write(`${PROG}: ${file}: Is a directory\n`);
        ok = false;
        continue;
      }
      const digest = hashInput(input, opts.algorithm, chunk);
      process.stdout.write(formatLine(input.display, digest, opts.algorithm, opts));
    } catch (error) {
      process.stderr.write(`Error: Could not read '${input.display}': ${errorText(error)}.\n`);
      ok = false;
    } finally {
      input.close();
    }
  }
  return ok;
}

function plural(count, one, many) {
  return `${count} ${count === 1 ? one : many}`;
}

function readChecksumFile(file) {
  if (file === '-') {
    const chunk = Buffer.allocUnsafe(64 * 1024);
    const parts = [];
    for (let n; (n = readSome(0, chunk, 0, chunk.length, null)) > 0;) parts.push(Buffer.from(chunk.subarray(0, n)));
    return Buffer.concat(parts);
  }
  return fs.readFileSync(file);
}

// Verifies one checksum file; messages and wording follow xxhsum's.
function checkFile(file, opts, chunk) {
  const shownName = file === '-' ? 'stdin' : file;
  let content;
  try {
    content = readChecksumFile(file);
  } catch (error) {
    process.stderr.write(`Error: Could not open '${file}': ${errorText(error)}\n`);
    return false;
  }
  const out = (text) => { if (!opts.status) process.stdout.write(text); };
  const count = { good: 0, bad: 0, unreadable: 0, mismatched: 0 };
  const lines = content.toString('latin1').split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  lines.forEach((line, index) => {
    const where = `${shownName}:${index + 1}`;
    const entry = parseLine(line, opts.littleEndian);
    if (!entry) {
      count.bad++;
      if (opts.warn) process.stderr.write(`${where}: Error: Improperly formatted checksum line.\n`);
      return;
    }
    count.good++;
    const name = Buffer.from(entry.name, 'latin1');
    let digest;
    let input;
    try {
      input = openInput(name, name);
      if (input.stat.isDirectory()) throw Object.assign(new Error('Is a directory'), { code: 'EISDIR' });
      digest = hashInput(input, entry.algorithm, chunk);
    } catch (error) {
      count.unreadable++;
      out(Buffer.concat([Buffer.from(`${where}: Could not open or read '`), name,
        Buffer.from(`': ${errorText(error)}.\n`)]));
      return;
    } finally {
      if (input) input.close();
    }
    if (digest === entry.digest) {
      if (!opts.quiet) out(Buffer.concat([name, Buffer.from(': OK\n')]));
    } else {
      count.mismatched++;
      out(Buffer.concat([name, Buffer.from(': FAILED\n')]));
    }
  });
  if (count.good === 0) {
    process.stderr.write(`${shownName}: no properly formatted xxHash checksum lines found\n`);
    return false;
  }
  if (count.bad) out(`${plural(count.bad, 'line is', 'lines are')} improperly formatted\n`);
  if (count.unreadable) out(`${plural(count.unreadable, 'listed file', 'listed files')} could not be read\n`);
  if (count.mismatched) out(`${plural(count.mismatched, 'computed checksum', 'computed checksums')} did NOT match\n`);
  return !(opts.strict && count.bad) && count.unreadable === 0 && count.mismatched === 0;
}

function main(argv) {
  let opts;
  try {
    opts = parseArgs(argv);
  } catch (error) {
    if (!(error instanceof UsageError)) throw error;
    process.stderr.write(`${PROG}: ${error.message}\n\n${USAGE}`);
    return 2;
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
    return 2;
  }
  const chunk = Buffer.allocUnsafe(opts.chunkSize);
  if (!opts.check) return hashFiles(opts, chunk) ? 0 : 1;
  let ok = true;
  for (const file of opts.files.length ? opts.files : ['-']) ok = checkFile(file, opts, chunk) && ok;
  return ok ? 0 : 1;
}

// A closed reader (`| head`) is not an error worth a stack trace.
process.stdout.on('error', (error) => {
  if (error.code === 'EPIPE') process.exit(process.exitCode || 0);
  throw error;
});

process.exitCode = main(process.argv.slice(2));
