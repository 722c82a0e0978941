'use strict';
// The declarations as a TypeScript user meets them, under `tsc --strict`:
// every example of the README, typed as that user's code (each `require` an
// import of the same module, so that it is checked against index.d.ts,
// extra.d.ts and @types/node rather than typed `any`); a webpack.config.ts
// that gives our class to webpack 5's own types; and the main entry point's
// declarations alone, with no Node.js types at all.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..');
const modules = path.join(root, 'node_modules');
const tsc = path.join(modules, 'typescript', 'bin', 'tsc');
const webpackTypes = path.join(modules, 'webpack', 'types.d.ts');
const missing = [tsc, path.join(modules, '@types', 'node')].find((f) => !fs.existsSync(f));
const skip = missing && `${path.relative(root, missing)} is not installed (npm install installs the devDependencies)`;

// [line of the opening fence, code] of every ```js, ```mjs and ```ts block.
function examples(markdown) {
  const found = [];
  const fence = /^```(?:js|mjs|ts)\n([\s\S]*?)^```$/gm;
  for (let match; (match = fence.exec(markdown)) !== null; ) {
    found.push([markdown.slice(0, match.index).split('\n').length, match[1]]);
  }
  return found;
}

// The block as a TypeScript module: every require('m') becomes a namespace
// import of m, all on the first line, so that line n + 1 of the file is line
// n of the block.
function asTypeScript(code) {
  const imports = new Map();
  const body = code.replace(/\brequire\((['"])([^'"]+)\1\)/g, (_, quote, specifier) => {
    if (!imports.has(specifier)) imports.set(specifier, `required${imports.size}`);
    return imports.get(specifier);
  });
  const head = [...imports].map(([specifier, name]) => `import * as ${name} from ${JSON.stringify(specifier)};`).join(' ');
  return `${head}\n${body}\nexport {};\n`;
}

function compile(dir, files, { nodeTypes = true, paths = {} } = {}) {
  const config = {
    compilerOptions: {
      strict: true,
      noEmit: true,
      target: 'ES2022',
      lib: ['ES2022'],
      module: 'commonjs',
      moduleResolution: 'node',
      esModuleInterop: true,
      typeRoots: nodeTypes ? [path.join(modules, '@types')] : [],
      types: nodeTypes ? ['node'] : [],
      paths: {
        'xxhash-napi': [path.join(root, 'index.d.ts')],
        'xxhash-napi/extra': [path.join(root, 'extra.d.ts')],
        ...paths,
      },
    },
    files,
  };
  const project = path.join(dir, `tsconfig-${fs.readdirSync(dir).length}.json`);
  fs.writeFileSync(project, JSON.stringify(config, null, 2));
  const run = spawnSync(process.execPath, [tsc, '-p', project, '--pretty', 'false'], { encoding: 'utf8', timeout: 120_000 });
  assert.equal(run.error, undefined);
  return run;
}

describe('type declarations under tsc --strict', { skip }, () => {
  let dir;
  before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'xxhash-napi-types-'));
  });
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  it("the README's examples compile as a TypeScript user's code", () => {
    const blocks = examples(fs.readFileSync(path.join(root, 'README.md'), 'utf8'));
    assert.ok(blocks.length > 0);
    const files = blocks.map(([line, code]) => {
      const file = path.join(dir, `README-${line}.ts`);
      fs.writeFileSync(file, asTypeScript(code));
      return file;
    });
    const run = compile(dir, files);
    // Each error at the README's own line: file README-<fence>.ts, row r is
    // README line fence + r - 1.
    const errors = `${run.stdout}${run.stderr}`.replace(/^.*README-(\d+)\.ts\((\d+),(\d+)\)/gm,
      (_, fence, row, column) => `README.md:${Number(fence) + Number(row) - 1}:${column}`);
    assert.equal(run.status, 0, errors);
  });

  it("a webpack.config.ts gives Xxh64Hash to webpack 5's output.hashFunction", {
    skip: !fs.existsSync(webpackTypes) && 'webpack is not installed (npm install installs the devDependencies)',
  }, () => {
    const run = compile(dir, [path.join(__dirname, 'types', 'webpack.config.ts')], { paths: { webpack: [webpackTypes] } });
    assert.equal(run.status, 0, run.stdout + run.stderr);
  });

  it('the main entry point needs no Node.js types', () => {
    const run = compile(dir, [path.join(__dirname, 'types', 'usage.ts')], { nodeTypes: false });
    assert.equal(run.status, 0, run.stdout + run.stderr);
  });
});
