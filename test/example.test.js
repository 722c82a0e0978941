'use strict';
// examples/xxhsum.js against the real xxhsum: byte-equal output for every
// algorithm, line style and kind of input, and each program accepts, and
// rejects, the other's checksum files alike.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { runAsync } = require('./helpers/child');
const reference = require('./helpers/xxhsum');

const EXAMPLE = path.join(__dirname, '..', 'examples', 'xxhsum.js');
// Preloaded into a child: prints its peak resident memory to stderr at exit.
const REPORT_MAX_RSS = path.join(__dirname, 'helpers', 'report-max-rss.js');
const MiB = 1024 * 1024;
const ALGORITHMS = ['-H0', '-H1', '-H2', '-H3'];
const STYLES = [[], ['--tag'], ['--little-endian'], ['--tag', '--little-endian']];
// Independent cases each spawn two processes; running them side by side keeps the file quick.
const PARALLEL = { concurrency: Math.max(2, os.availableParallelism ? os.availableParallelism() : os.cpus().length) };

// Sizes around XXH3's internal boundaries (16, 128, 240 bytes, 1 KiB stripes)
// and XXH32/XXH64's 16/32-byte blocks.
const SIZES = [0, 1, 3, 4, 8, 15, 16, 17, 31, 32, 33, 128, 129, 239, 240, 241, 1023, 1024, 1025];
const NON_ASCII = 'é 文件.bin';
const MULTI_MIB = 'multi.bin';

let dir;
let files;

// Both programs run in `dir` on relative names, so their lines compare as bytes.
const ours = (args, input) => runAsync(process.execPath, [EXAMPLE, ...args], { input, cwd: dir });
const xxhsum = (args, input) => reference.xxhsum(args, { input, cwd: dir });

// xxhsum also writes "\r<spaces>\r" to stderr to wipe its progress line.
const cleanStderr = (bytes) => bytes.toString('latin1').replace(/\r */g, '').replace(/ +\n/g, '\n');

// Same bytes on stdout and the same exit status; returns our result.
async function assertSame(args, input, { stderr = false } = {}) {
  const [mine, theirs] = await Promise.all([ours(args, input), xxhsum(args, input)]);
  const what = args.join(' ');
  assert.equal(mine.stdout.toString('latin1'), theirs.stdout.toString('latin1'), `stdout of ${what}`);
  if (stderr) assert.equal(cleanStderr(mine.stderr), cleanStderr(theirs.stderr), `stderr of ${what}`);
  assert.equal(mine.status, theirs.status, `exit status of ${what}; stderr: ${mine.stderr}`);
  return mine;
}

function write(name, bytes) {
  fs.writeFileSync(path.join(dir, name), bytes);
  return name;
}

// Deterministic, non-repeating bytes, so a failing size can be rebuilt by hand.
function patternBytes(size) {
  const bytes = Buffer.allocUnsafe(size);
  for (let i = 0; i < size; i++) bytes[i] = (Math.imul(i, 0x9e3779b1) + 7) >>> 24;
  return bytes;
}

before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhsum-example-'));
  files = SIZES.map((size) => write(`len-${size}.bin`, patternBytes(size)));
  files.push(write(NON_ASCII, Buffer.from('not only ASCII\n')));
  files.push(write(MULTI_MIB, crypto.randomBytes(5 * MiB + 7)));
});

after(() => {
  fs.rmSync(dir, { recursive: true, force: true });
});

describe('hashing files matches xxhsum byte for byte', PARALLEL, () => {
  for (const algorithm of ALGORITHMS) {
    for (const style of STYLES) {
      const args = [...style, algorithm];
      test(args.join(' '), async () => {
        const mine = await assertSame([...args, ...files]);
        assert.equal(mine.status, 0);
        assert.equal(mine.stderr.length, 0, 'no progress line when stderr is not a terminal');
      });
    }
  }

  for (const args of [[], ['-H32'], ['-H64'], ['-H128']]) {
    test(`${args[0] || 'the default algorithm'}`, () => assertSame([...args, ...files]));
  }

  for (const chunk of ['1', '7', '4093', '64K']) {
    test(`--chunk-size=${chunk} gives the same digests`, async () => {
      for (const algorithm of ALGORITHMS) {
        const names = ['len-1025.bin', 'len-241.bin', 'len-0.bin'];
        const [mine, theirs] = await Promise.all([ours([`--chunk-size=${chunk}`, algorithm, ...names]), xxhsum([algorithm, ...names])]);
        assert.deepEqual(mine.stdout, theirs.stdout, algorithm);
      }
    });
  }

  test('a 64 MiB file read in small chunks', async () => {
    const big = write('big-64MiB.bin', crypto.randomBytes(64 * MiB));
    try {
      for (const algorithm of ['-H0', '-H1', '-H3']) {
        const [mine, theirs] = await Promise.all([ours(['--chunk-size=4093', algorithm, big]), xxhsum([algorithm, big])]);
        assert.equal(mine.status, 0, String(mine.stderr));
        assert.deepEqual(mine.stdout, theirs.stdout, algorithm);
      }
    } finally {
      fs.rmSync(path.join(dir, big));
    }
  });
});

describe('standard input', PARALLEL, () => {
  const sources = [
    { name: 'empty', bytes: () => Buffer.alloc(0) },
    { name: '241 bytes', bytes: () => patternBytes(241) },
    { name: 'multi-MiB', bytes: () => fs.readFileSync(path.join(dir, MULTI_MIB)) },
  ];
  for (const source of sources) {
    for (const algorithm of ALGORITHMS) {
      test(`${source.name}, ${algorithm}`, async () => {
        const input = source.bytes();
        for (const args of [[algorithm], [algorithm, '-'], ['--tag', algorithm, '-']]) {
          const mine = await assertSame(args, input);
          assert.match(mine.stdout.toString(), /stdin/);
        }
        // Small reads from a pipe, which also come back short.
        const [mine, theirs] = await Promise.all([ours(['--chunk-size=1000', algorithm], input), xxhsum([algorithm], input)]);
        assert.deepEqual(mine.stdout, theirs.stdout);
      });
    }
  }

  // xxhsum 0.8.1 reads stdin for '-' only when it is the one file name (it
  // skips a leading '-' and opens a later one as a file); ours takes '-' as
  // stdin anywhere, like md5sum. So each line is checked on its own.
  test('stdin among named files', async () => {
    const input = Buffer.from('piped');
    const mine = await ours(['-H3', 'len-3.bin', '-', NON_ASCII], input);
    assert.equal(mine.status, 0);
    const parts = await Promise.all([xxhsum(['-H3', 'len-3.bin']), xxhsum(['-H3', '-'], input), xxhsum(['-H3', NON_ASCII])]);
    assert.deepEqual(mine.stdout, Buffer.concat(parts.map((p) => p.stdout)));
  });
});

describe('checking', () => {
  // Every line style either program writes, in one file.
  async function sums(program) {
    const styles = STYLES.filter((s) => !s.includes('--little-endian') || s.includes('--tag'));
    const runs = ALGORITHMS.flatMap((algorithm) => styles.map((style) => program([...style, algorithm, ...files])));
    const results = await Promise.all(runs);
    for (const r of results) assert.equal(r.status, 0, String(r.stderr));
    return Buffer.concat(results.map((r) => r.stdout));
  }

  let ourSums;
  let theirSums;
  before(async () => {
    ourSums = write('ours.sums', await sums(ours));
    theirSums = write('theirs.sums', await sums(xxhsum));
  });

  test('both write the same checksum file', () => {
    assert.deepEqual(fs.readFileSync(path.join(dir, ourSums)), fs.readFileSync(path.join(dir, theirSums)));
  });

  test('xxhsum -c accepts ours and ours accepts xxhsum\'s', async () => {
    for (const file of [ourSums, theirSums]) {
      const mine = await assertSame(['-c', file]);
      assert.equal(mine.status, 0);
      const lines = mine.stdout.toString().trimEnd().split('\n');
      assert.ok(lines.every((line) => line.endsWith(': OK')), mine.stdout.toString());
      assert.ok(lines.includes(`${NON_ASCII}: OK`));
    }
  });

  test('a checksum file on standard input', async () => {
    const input = fs.readFileSync(path.join(dir, theirSums));
    await assertSame(['-c'], input);
    await assertSame(['-c', '-'], input);
  });

  test('little-endian plain lines need --little-endian to check', async () => {
    const le = write('le.sums', (await xxhsum(['--little-endian', '-H1', ...files])).stdout);
    assert.equal((await assertSame(['-c', le])).status, 1);
    assert.equal((await assertSame(['-c', '--little-endian', le])).status, 0);
  });

  // Hand-written lines that probe how a line is read: tags, widths, markers,
  // spacing. One checksum file per line, all checked in one run.
  test('odd checksum lines are judged as xxhsum judges them', async () => {
    const name = 'len-3.bin';
    const x32 = (await xxhsum(['-H0', name])).stdout.toString().slice(0, 8);
    const x64 = (await xxhsum(['-H1', name])).stdout.toString().slice(0, 16);
    const x3 = (await xxhsum(['-H3', name])).stdout.toString().match(/= (\w+)/)[1];
    const lines = [
      `XXH64 (${name}) = ${x3}`, `XXH3 (${name}) = ${x64}`, `${x3}  ${name}`, `XXH32 (${name}) = ${x64}`,
      `FOO (${name}) = ${x64}`, `FOO (${name}) = ${x32}`, `XXH3_64 (${name}) = ${x3}`, `xxh3 (${name}) = ${x3}`,
      `XXH64_LE (${name}) = ${x64}`, `XXH32_LE (${name}) = ${x32}`, `${x64} *${name}`, `${x64} ${name}`,
      `${x64.toUpperCase()}  ${name}`, `${x64}   ${name}`, `${x64}  ${name} `, `XXH64 (${name}) = ${x64} `,
      `  ${x64}  ${name}`, `XXH64(${name}) = ${x64}`, `XXH64 (${name})  = ${x64}`, `XXH3 (${name}) = 0x${x3}`,
      `XXH64 () = ${x64}`, `${x32}g  ${name}`, `${x32}`, '', `${x64}  ${name}\r`, `${x64}\t${name}`,
    ];
    // On Windows a file name ending in a space names the file without it
    // (Win32 drops the space, and xxhsum opens it), and xxhsum's C runtime
    // reads a CR before the newline as part of it; Node opens a name as
    // given. Those two lines are judged on Linux.
    const windowsNames = process.platform === 'win32' ? [`${name} `, `${name}\r`] : [];
    const checkFiles = lines.filter((line) => !windowsNames.some((end) => line.endsWith(end)))
      .map((line, i) => write(`odd-${i}.sums`, `${line}\n`));
    // Without a final newline the last line still counts.
    checkFiles.push(write('odd-unterminated.sums', `${x64}  ${name}`));
    await assertSame(['-c', ...checkFiles], undefined, { stderr: true });
    await assertSame(['-c', '-w', ...checkFiles], undefined, { stderr: true });
  });

  test('a checksum file that cannot be read, or has no checksum lines', async () => {
    for (const file of ['no-such.sums', write('junk.sums', 'junk\n'), write('empty.sums', '')]) {
      const mine = await assertSame(['-c', file]);
      assert.equal(mine.status, 1);
      assert.match(mine.stderr.toString(), new RegExp(file.replace('.', '\\.')));
    }
  });

  // xxhsum reads a checksum line into at most 32 KiB (32,766 bytes and the
  // newline, or 32,767 at the end of the file); a longer one gets a message
  // on stderr and status 1, and is counted nowhere. Each long line here ends
  // its file, so the two programs' outputs are the same whole. Lengths are
  // in bytes ('é' is two).
  test('a line too long: the same message, counters and status as xxhsum', async () => {
    const ok = (await xxhsum(['-H1', 'len-3.bin'])).stdout;
    const cases = [
      ['z'.repeat(32766), '\n'], ['z'.repeat(32767), '\n'], ['z'.repeat(32767), ''], ['z'.repeat(32768), ''],
      ['é'.repeat(16384), '\n'], ['z'.repeat(100_000), '\n'],
    ];
    const checkFiles = cases.map(([line, end], i) => write(`long-${i}.sums`, Buffer.concat([ok, Buffer.from(`${line}${end}`)])));
    checkFiles.push(write('long-alone.sums', `${'z'.repeat(40_000)}\n`));
    for (const options of [[], ['-w'], ['--status'], ['-q', '--strict']]) {
      await assertSame(['-c', ...options, ...checkFiles], undefined, { stderr: true });
    }
  });

  // Past a line too long xxhsum stops reading that checksum file; ours goes
  // on with the next line, so one bad line hides no others. A 512 MiB line
  // (a sparse file, so nothing is on disk) is read past in bounded memory:
  // the child's address space is capped at what it takes on the same file
  // without that line, and 128 MiB (AddressSanitizer cannot start capped).
  // VmPeak is the largest the address space has been.
  const vmPeakKiB = async (args) => {
    const code = `process.on('exit', () => { const fs = require('node:fs');
      fs.writeSync(2, /^VmPeak:.*$/m.exec(fs.readFileSync('/proc/self/status', 'latin1'))[0] + '\\n'); });
      process.argv.splice(1, 0, ${JSON.stringify(EXAMPLE)}); require(${JSON.stringify(EXAMPLE)});`;
    const r = await runAsync(process.execPath, ['-e', code, '--', ...args], { cwd: dir });
    return Number(/^VmPeak:\s*(\d+) kB$/m.exec(r.stderr.toString())[1]);
  };
  // `program` through sh, with standard input from `stdinFile` and under
  // ulimit -v `vmKiB`, each when given.
  const viaShell = (program, { stdinFile, vmKiB } = {}) => runAsync('sh',
    ['-c', `${vmKiB ? `ulimit -v ${vmKiB} && ` : ''}exec "$@"${stdinFile ? ` < ${stdinFile}` : ''}`, 'sh', ...program], { cwd: dir });
  test('a 512 MiB line in a checksum file or on stdin: reported in bounded memory (ulimit -v, in a child), then the next lines are checked',
    { skip: process.platform === 'win32' && 'the limit is set by sh, which Windows has not' }, async (t) => {
    const sums = (names) => xxhsum(['-H1', ...names]).then((r) => r.stdout.toString('latin1'));
    const before = `${await sums(['len-3.bin'])}not a checksum line\n`;
    const after = await sums(['len-0.bin', NON_ASCII, 'len-241.bin']);
    const fd = fs.openSync(path.join(dir, 'huge-line.sums'), 'w');
    try {
      // The line: 512 MiB of zero bytes, never written.
      fs.writeSync(fd, Buffer.from(before, 'latin1'));
      const tail = Buffer.from(`\n${after}`, 'latin1');
      fs.writeSync(fd, tail, 0, tail.length, before.length + 512 * MiB);
    } finally {
      fs.closeSync(fd);
    }
    write('huge-line-left-out.sums', Buffer.from(before + after, 'latin1'));
    try {
      const peak = await vmPeakKiB(['-c', 'huge-line-left-out.sums']);
      // Room for what varies from run to run (a thread's allocator arena),
      // far less than the line: reading it whole takes 512 MiB at least.
      const vmKiB = process.env.XXH_SANITIZED === '1' ? undefined : peak + 256 * 1024;
      t.diagnostic(`address space: ${peak} KiB on the file without the line; limit ${vmKiB ? `${vmKiB} KiB` : 'none'}`);
      const rest = await xxhsum(['-c', 'huge-line-left-out.sums']);
      for (const [args, stdinFile] of [[['-c', 'huge-line.sums']], [['-c', '-'], 'huge-line.sums']]) {
        const what = args.join(' ');
        const [mine, theirs] = await Promise.all([
          viaShell([process.execPath, '--require', REPORT_MAX_RSS, EXAMPLE, ...args], { stdinFile, vmKiB }),
          viaShell(['xxhsum', ...args], { stdinFile })]);
        const stderr = mine.stderr.toString('latin1');
        const maxRss = /^max RSS (\d+) KiB\n/m.exec(stderr);
        assert.ok(maxRss, `${what} ran to its end: ${stderr.slice(-2000)}`);
        t.diagnostic(`${what}: max RSS ${(maxRss[1] / 1024).toFixed(1)} MiB`);
        assert.equal(cleanStderr(Buffer.from(stderr.replace(maxRss[0], ''), 'latin1')), cleanStderr(theirs.stderr), `stderr of ${what}`);
        assert.match(stderr, /:3: Error: Line too long\.$/m);
        assert.equal(mine.status, theirs.status, what);
        assert.equal(mine.status, 1);
        assert.equal(mine.stdout.toString('latin1'), rest.stdout.toString('latin1'), `stdout of ${what}`);
      }
    } finally {
      fs.rmSync(path.join(dir, 'huge-line.sums'), { force: true });
    }
  });

  describe('damage', () => {
    const victim = 'len-240.bin';
    before(() => {
      // Corrupt one file, lose another, and add a malformed line.
      fs.appendFileSync(path.join(dir, victim), 'x');
      fs.renameSync(path.join(dir, 'len-17.bin'), path.join(dir, 'len-17.gone'));
      fs.appendFileSync(path.join(dir, ourSums), 'this is not a checksum line\n');
      fs.appendFileSync(path.join(dir, theirSums), 'this is not a checksum line\n');
    });
    after(() => {
      fs.writeFileSync(path.join(dir, victim), patternBytes(240));
      fs.renameSync(path.join(dir, 'len-17.gone'), path.join(dir, 'len-17.bin'));
    });

    test('a corrupted file is FAILED, with nonzero exit, in both programs', async () => {
      for (const file of [ourSums, theirSums]) {
        const mine = await assertSame(['-c', file]);
        assert.equal(mine.status, 1);
        const out = mine.stdout.toString();
        assert.match(out, new RegExp(`^${victim}: FAILED$`, 'm'));
        assert.match(out, /Could not open or read 'len-17\.bin'/);
        assert.match(out, /1 line is improperly formatted/);
      }
    });

    // Options that change what -c reports or how it exits.
    const variants = [['-q'], ['--status'], ['--strict'], ['-w'], ['-q', '--strict']];
    for (const options of variants) {
      test(`-c ${options.join(' ')}`, async () => {
        const mine = await assertSame(['-c', ...options, ourSums], undefined, { stderr: true });
        assert.equal(mine.status, 1);
        if (options.includes('--status')) assert.equal(mine.stdout.length, 0);
        if (options.includes('-w')) assert.match(mine.stderr.toString(), /Improperly formatted checksum line/);
      });
    }
  });
});

describe('errors', PARALLEL, () => {
  test('an unreadable input is named on stderr; the rest are still hashed', async () => {
    fs.mkdirSync(path.join(dir, 'a-directory'), { recursive: true });
    for (const bad of ['no-such-file', 'a-directory']) {
      const mine = await assertSame(['-H1', 'len-0.bin', bad, NON_ASCII]);
      assert.equal(mine.status, 1);
      assert.match(mine.stderr.toString(), new RegExp(bad));
    }
  });

  // Every algorithm streams, -H2 included: a sparse 2 GiB file (zero pages,
  // read without touching the disk) hashes as xxhsum hashes it, in a small
  // fraction of its size.
  const startRss = async () => {
    const bare = await runAsync(process.execPath, ['--require', REPORT_MAX_RSS, '-e', ''], { cwd: dir });
    return Number(/^max RSS (\d+) KiB$/m.exec(bare.stderr.toString())[1]) * 1024;
  };
  test('-H2 hashes a 2 GiB input in bounded memory, as xxhsum does', async (t) => {
    const huge = path.join(dir, 'huge.bin');
    fs.closeSync(fs.openSync(huge, 'w'));
    fs.truncateSync(huge, 2048 * MiB + 5);
    try {
      const [mine, theirs] = await Promise.all([
        runAsync(process.execPath, ['--require', REPORT_MAX_RSS, EXAMPLE, '-H2', 'huge.bin', 'len-3.bin'], { cwd: dir }),
        xxhsum(['-H2', 'huge.bin', 'len-3.bin'])]);
      assert.equal(mine.status, 0, String(mine.stderr));
      assert.deepEqual(mine.stdout, theirs.stdout);
      const maxRss = Number(/^max RSS (\d+) KiB$/m.exec(mine.stderr.toString())[1]) * 1024;
      t.diagnostic(`max RSS ${(maxRss / MiB).toFixed(1)} MiB`);
      // The bound is on what the run adds to a bare start of the same Node:
      // a bare start alone is 40 MiB under Node 20, 47 MiB under Node 26 and
      // over 100 MiB of working set for Node for Windows under wine. Under
      // AddressSanitizer memory is the sanitizer's, not the program's.
      const base = await startRss();
      t.diagnostic(`a bare start: max RSS ${(base / MiB).toFixed(1)} MiB`);
      if (process.env.XXH_SANITIZED !== '1') {
        assert.ok(maxRss - base < 64 * MiB, `max RSS ${(maxRss / MiB).toFixed(1)} MiB, ${(base / MiB).toFixed(1)} MiB at a bare start`);
      }
    } finally {
      fs.rmSync(huge);
    }
  });

  // Status 1, as xxhsum gives.
  const usage = [['-H4'], ['-H'], ['-x'], ['--bogus'], ['--tag=yes'], ['--chunk-size=0'], ['--chunk-size=lots'],
    ['-j', '0'], ['-j65'], ['-j', 'x']];
  for (const args of usage) {
    test(`bad usage ${args.join(' ')}: usage on stderr, status 1, nothing hashed`, async () => {
      const mine = await ours([...args, 'len-3.bin']);
      assert.equal(mine.status, 1);
      assert.equal(mine.stdout.length, 0);
      assert.match(mine.stderr.toString(), /Usage: xxhsum\.js/);
    });
  }
  test('bad usage exits as xxhsum does', () => assertSame(['-H4', 'len-3.bin']));

  test('--help goes to stdout with status 0, and tells how files are read and -j', async () => {
    const mine = await ours(['--help']);
    assert.equal(mine.status, 0);
    const text = mine.stdout.toString();
    assert.match(text, /Usage: xxhsum\.js/);
    assert.match(text, /--chunk-size=N .*files: default 512K, a\s+smaller file in one read/s);
    assert.match(text, /-j N +hash up to N files at once/);
    assert.doesNotMatch(text, /fixed-size chunks/);
  });

  // Node puts /dev/null, opened read-write, on a closed standard input before
  // any script runs, as a shell's `<>` opens it; ours cannot tell the two
  // apart, so both are empty input where xxhsum's read of a closed one
  // fails. Input opened for writing only fails to read in both.
  const stdinRedirects = [
    { redirect: '< /dev/null', empty: true },
    { redirect: '<> /dev/null', empty: true },
    { redirect: '<&-', empty: true, xxhsumFails: true },
    { redirect: '0> /dev/null', empty: false },
  ];
  for (const { redirect, empty, xxhsumFails } of stdinRedirects) {
    test(`standard input ${redirect}: ${empty ? 'the empty input\'s hash, status 0' : 'an error and status 1'}${xxhsumFails ? ' (xxhsum: an error)' : ', as xxhsum'}`,
      { skip: process.platform === 'win32' && 'the descriptors are set by sh, which Windows has not' }, async () => {
      const run = (program, how) => runAsync('sh', ['-c', `exec "$@" ${how}`, 'sh', ...program], { cwd: dir });
      const emptyInput = await run(['xxhsum', '-H1'], '< /dev/null');
      // Standard input as the default input, and named.
      for (const args of [['-H1'], ['-H1', '-']]) {
        const [mine, theirs] = await Promise.all([run([process.execPath, EXAMPLE, ...args], redirect), run(['xxhsum', ...args], redirect)]);
        assert.equal(mine.status, empty ? 0 : 1, String(mine.stderr));
        if (empty) {
          assert.deepEqual(mine.stdout, emptyInput.stdout);
          assert.equal(mine.stderr.length, 0);
        } else {
          assert.equal(mine.stdout.length, 0);
        }
        if (xxhsumFails) {
          assert.equal(theirs.status, 1);
        } else {
          assert.equal(mine.status, theirs.status);
          assert.deepEqual(mine.stdout, theirs.stdout);
          assert.equal(cleanStderr(mine.stderr), cleanStderr(theirs.stderr));
        }
      }
    });
  }

  // Files at once, the output in the order given, errors in their place.
  test('-j N prints what xxhsum prints, in order', async () => {
    fs.mkdirSync(path.join(dir, 'a-directory'), { recursive: true });
    const names = [...files, 'no-such-file', ...files.slice().reverse(), 'a-directory', MULTI_MIB];
    for (const jobs of ['-j1', '-j4', '-j64']) {
      for (const algorithm of ['-H0', '-H2']) {
        const theirs = await xxhsum([algorithm, ...names]);
        const mine = await ours([jobs, algorithm, ...names]);
        assert.equal(mine.stdout.toString('latin1'), theirs.stdout.toString('latin1'), `${jobs} ${algorithm}`);
        assert.equal(mine.status, 1);
        assert.equal(cleanStderr(mine.stderr), cleanStderr(theirs.stderr).replace(/xxhsum: /g, 'xxhsum.js: '));
      }
    }
    const sums = (await xxhsum(['-H1', ...files])).stdout;
    const checked = await runAsync(process.execPath, [EXAMPLE, '-j', '8', '-c', '-'], { input: sums, cwd: dir });
    assert.equal(checked.status, 0);
    assert.equal(checked.stdout.toString('latin1'), (await xxhsum(['-c', '-'], sums)).stdout.toString('latin1'));
  });

  test('options end at the first file name, as in xxhsum', async () => {
    await assertSame(['len-3.bin', '-H0']);
    await assertSame(['-H0', '--', 'len-3.bin']);
  });
});
