'use strict';
// The documentation's JavaScript examples run as pasted: each ```js block
// (```mjs: an ES module) is a program of its own, run in a user's project
// that has the package installed, loading it by name as a user's code would.
// What a block prints must hold: no check it prints may come out false, and
// a line as xxhsum prints it ("<hex>  <file>") must be what the reference
// xxhsum prints for that file.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { runNode } = require('./helpers/child');
const { xxhsum } = require('./helpers/xxhsum');

const root = path.join(__dirname, '..');

// Every document of the repository, each with its examples run.
const DOCUMENTS = [
  'README.md',
  'CONTRIBUTING.md',
  'bench/README.md',
  'docs/crypto-hash.md',
  'docs/dropped-hashers.md',
  'docs/memory.md',
  'docs/platforms.md',
  'docs/runtimes.md',
  'docs/wasm.md',
  'docs/web.md',
];

// How each fence language runs.
const LANGUAGES = { js: [], mjs: ['--input-type=module'] };

// The user's project the examples run in: its own files, beside
// node_modules/xxhash-napi (this package). `src` is a tree to hash.
const PROJECT_FILES = {
  'package.json': '{ "name": "my-project", "private": true }\n',
  'src/index.js': "console.log('hello');\n",
  'src/empty.txt': '',
  'src/lib/one-byte.bin': 'x',
  'src/lib/deep/more/notes.md': 'notes\n'.repeat(1000),
  'src/assets/block.bin': Buffer.alloc(3 * 1024 * 1024 + 7, 0xa5),
};
const TREE = 'src';

// [line of the opening fence, language, code] for every block run.
function blocks(markdown) {
  const found = [];
  const fence = /^```(js|mjs)\n([\s\S]*?)^```$/gm;
  for (let match; (match = fence.exec(markdown)) !== null; ) {
    found.push([markdown.slice(0, match.index).split('\n').length, match[1], match[2]]);
  }
  return found;
}

// The markdown files of the repository, outside what is built or installed.
function markdownFiles(dir = root, prefix = '') {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || /^(node_modules|build.*|prebuilds)$/.test(entry.name)) continue;
    const rel = prefix + entry.name;
    if (entry.isDirectory()) out.push(...markdownFiles(path.join(dir, entry.name), `${rel}/`));
    else if (entry.name.endsWith('.md')) out.push(rel);
  }
  return out;
}

// The checksum lines of an example's output, by the xxhsum algorithm that
// prints a hash of that many digits: -H0 XXH32, -H1 XXH64, -H2 XXH128.
const ALGORITHM_BY_DIGITS = { 8: '-H0', 16: '-H1', 32: '-H2' };
function checksumLines(stdout) {
  const byAlgorithm = new Map();
  for (const line of stdout.split('\n')) {
    const match = /^([0-9a-f]+) {2}(.+)$/.exec(line);
    const algorithm = match && ALGORITHM_BY_DIGITS[match[1].length];
    if (!algorithm) continue;
    if (!byAlgorithm.has(algorithm)) byAlgorithm.set(algorithm, []);
    byAlgorithm.get(algorithm).push({ line, file: match[2] });
  }
  return byAlgorithm;
}

function treeFiles() {
  return Object.keys(PROJECT_FILES).filter((f) => f.startsWith(`${TREE}/`)).map((f) => path.join(...f.split('/')));
}

let project;
before(() => {
  project = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-napi-docs-'));
  for (const [file, content] of Object.entries(PROJECT_FILES)) {
    fs.mkdirSync(path.dirname(path.join(project, file)), { recursive: true });
    fs.writeFileSync(path.join(project, file), content);
  }
  fs.mkdirSync(path.join(project, 'node_modules'));
  const installed = path.join(project, 'node_modules', 'xxhash-napi');
  try {
    fs.symlinkSync(root, installed, 'junction');
  } catch {
    // wine makes no links: the package's own files, copied.
    const skipped = /^(\.git|node_modules|build|build-.*)$/;
    fs.cpSync(root, installed, { recursive: true, filter: (src) => !skipped.test(path.basename(src)) });
  }
});
after(() => fs.rmSync(project, { recursive: true, force: true }));

it('every markdown file of the repository is in the table', () => {
  assert.deepEqual(markdownFiles().sort(), [...DOCUMENTS].sort());
});

it('the README has examples to run', () => {
  assert.ok(blocks(fs.readFileSync(path.join(root, 'README.md'), 'utf8')).length > 0);
});

for (const document of DOCUMENTS) {
  describe(`${document} examples`, () => {
    for (const [line, language, code] of blocks(fs.readFileSync(path.join(root, document), 'utf8'))) {
      it(`the block at ${document}:${line} runs`, async () => {
        const child = runNode({ args: LANGUAGES[language], code, cwd: project, timeout: 60_000 });
        assert.equal(child.signal, null, `crashed: ${child.stderr}`);
        assert.equal(child.status, 0, child.stderr);
        assert.doesNotMatch(child.stdout, /\bfalse\b/, 'a check the example prints came out false');

        const printed = checksumLines(child.stdout);
        for (const [algorithm, lines] of printed) {
          const reference = await xxhsum([algorithm, ...lines.map((l) => l.file)], { cwd: project });
          assert.equal(reference.status, 0, reference.stderr.toString());
          assert.deepEqual(lines.map((l) => l.line), reference.stdout.toString().trimEnd().split('\n'),
            `the example's xxhsum ${algorithm} lines differ from xxhsum's own`);
        }
        if (code.includes(`'${TREE}'`)) {
          const named = [...printed.values()].flat().map((l) => l.file);
          assert.deepEqual(treeFiles().filter((f) => !named.includes(f)), [], `files of ${TREE}/ the example did not list`);
        }
      });
    }
  });
}
