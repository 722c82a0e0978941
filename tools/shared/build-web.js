#!/usr/bin/env node
// Makes the web build (web/gen/): the package's own CommonJS files of the
// WebAssembly backend and the API over it, written as ES modules, for
// browsers, bundlers and edge runtimes, beside the module itself (inlined as
// base64, and as a .wasm file for runtimes that import it precompiled). The
// hand-written files of web/ (the entries, and what stands in for Node's
// own modules) import them.
//
//   node tools/shared/build-web.js [WASM LIGHT]
//     (default build/xxhash-web.wasm and build/xxhash-light.wasm: the whole
//     module, and XXH32 and XXH64 alone)
//
// The conversion is mechanical, and refuses what it does not know: a file
// converted holds its requires at the top, one per line, in one of the forms
// (FILE a quoted path or node: name)
//   const name = require(FILE);            import * as name
//   const name = require(FILE).key;        import { key as name }
//   const { a, b: c } = require(FILE);     import { a, b as c }
// and ends with `module.exports = { key, key: name, key: expression };`.
// Anything else that calls require, or uses module.exports, __dirname,
// process or Buffer, stops the build, so that no Node-only piece reaches a browser
// unseen. Files that are Node's own (the platform, the file functions, the
// loader) are not converted: each has its web counterpart in SUBSTITUTES.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const WEB = path.join(root, 'web');
const GEN = path.join(WEB, 'gen');

// Where the web build finds each Node-only module: a file of web/.
const SUBSTITUTES = {
  'lib/backend/main.js': 'web/backend/main.mjs',
  'lib/backend/extra.js': 'web/backend/extra.mjs',
  'lib/files.js': 'web/files.mjs',
  'lib/platform/bytes.js': 'web/platform/bytes.mjs',
  'lib/platform/inspect.js': 'web/platform/inspect.mjs',
  'wasm/source.js': 'web/platform/wasm-source.mjs',
  'node:stream': 'web/platform/stream.mjs',
  'node:util/types': 'web/platform/util-types.mjs',
};

// The files the web entries import; what they require is converted with them.
const ROOTS = ['extra.js', 'wasm/main-addon.js', 'wasm/extra-addon.js'];

const FORBIDDEN = /\brequire\s*\(|\bmodule\.exports\b|(?<![.\w])exports\.|\b(?:__dirname|__filename|Buffer|setImmediate)\b|\bprocess\./;

// `source` without its comments and string contents, for the checks: a word
// in a comment or a message is no use of it.
function codeOnly(source) {
  return source
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/(^|[^:\\])\/\/.*$/gm, '$1')
    .replace(/'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"|`(?:[^`\\]|\\.)*`/g, "''");
}

const specifierOf = (from, request) => {
  if (request.startsWith('node:')) {
    if (!SUBSTITUTES[request]) throw new Error(`${from}: no web counterpart of ${request}`);
    return SUBSTITUTES[request];
  }
  return path.posix.normalize(path.posix.join(path.posix.dirname(from), request));
};

// Where the converted or substituted `file` (a path from the root) lives.
const webPathOf = (file) => SUBSTITUTES[file] || `web/gen/${file.replace(/\.js$/, '.mjs')}`;

function relativeImport(fromWeb, toWeb) {
  const rel = path.posix.relative(path.posix.dirname(fromWeb), toWeb);
  return rel.startsWith('.') ? rel : `./${rel}`;
}

// `a, b: c` as import specifiers `a, b as c`.
function importList(from, list) {
  return list.split(',').map((part) => part.trim()).filter(Boolean).map((part) => {
    const m = /^(\w+)(?:\s*:\s*(\w+))?$/.exec(part);
    if (!m) throw new Error(`${from}: cannot convert the destructuring ${JSON.stringify(part)}`);
    return m[2] ? `${m[1]} as ${m[2]}` : m[1];
  }).join(', ');
}

// Splits an object literal's body at its top-level commas.
function topLevelParts(body) {
  const parts = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if ('([{'.includes(c)) depth++;
    else if (')]}'.includes(c)) depth--;
    else if (c === ',' && depth === 0) {
      parts.push(body.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(body.slice(start));
  return parts.map((p) => p.trim()).filter(Boolean);
}

function exportsOf(from, body, withDefault) {
  const lines = [];
  const names = [];
  for (const part of topLevelParts(body)) {
    const m = /^(\w+)(?:\s*:\s*([\s\S]+))?$/.exec(part);
    if (!m) throw new Error(`${from}: cannot convert the export ${JSON.stringify(part)}`);
    const [, key, value] = m;
    if (value === undefined || value === key) names.push([key, key]);
    else if (/^\w+$/.test(value)) names.push([value, key]);
    else {
      lines.push(`const exported$${key} = ${value};`);
      names.push([`exported$${key}`, key]);
    }
  }
  lines.push(`export { ${names.map(([local, key]) => (local === key ? key : `${local} as ${key}`)).join(', ')} };`);
  if (withDefault) lines.push(`export default { ${names.map(([local, key]) => (local === key ? key : `${key}: ${local}`)).join(', ')} };`);
  return lines.join('\n');
}

// The ES module of CommonJS file `file` (a path from the root), and the
// files it requires.
function convert(file, { withDefault = false } = {}) {
  const source = fs.readFileSync(path.join(root, file), 'utf8');
  const out = webPathOf(file);
  const required = [];
  let hidden = 0;
  const importOf = (request) => {
    const target = specifierOf(file, request);
    if (target.startsWith('web/')) return relativeImport(out, target);
    required.push(target);
    return relativeImport(out, webPathOf(target));
  };
  let body = source.replace(/^'use strict';\n/m, '');
  body = body.replace(/^(?:const|let|var) (\w+) = require\('([^']+)'\)(?:\.(\w+))?;$/gm, (line, name, request, key) => (key
    ? `import { ${key === name ? name : `${key} as ${name}`} } from '${importOf(request)}';`
    : `import * as ${name} from '${importOf(request)}';`));
  body = body.replace(/^(?:const|let|var) \{([^}]+)\} = require\('([^']+)'\)(?:\.(\w+))?;$/gm, (line, list, request, key) => {
    if (!key) return `import { ${importList(file, list)} } from '${importOf(request)}';`;
    const local = `imported$${hidden++}`;
    return `import { ${key} as ${local} } from '${importOf(request)}';\nconst {${list}} = ${local};`;
  });
  const tail = /^module\.exports = \{([\s\S]*?)\};\s*$/m.exec(body);
  if (!tail || body.slice(tail.index + tail[0].length).trim() !== '') {
    throw new Error(`${file}: its exports are not one module.exports = { ... } at its end`);
  }
  body = body.slice(0, tail.index) + exportsOf(file, tail[1], withDefault) + '\n';
  const left = codeOnly(body).split('\n').find((line) => FORBIDDEN.test(line));
  if (left !== undefined) throw new Error(`${file}: a Node-only name left after conversion: ${left.trim()}`);
  const header = `// Made from ${file} by tools/shared/build-web.js: change that file, not this one.\n`;
  return { out, text: header + body, required };
}

// base64 of `bytes`, in lines short enough for any tool that reads the file.
const base64Lines = (bytes) => bytes.toString('base64').replace(/.{1,16384}/g, '$&\\\n');

function readModule(file) {
  const bytes = fs.readFileSync(file);
  if (!WebAssembly.validate(bytes)) throw new Error(`${file} is no WebAssembly module`);
  return bytes;
}

// Each module twice: its base64 in an ES module, and the file.
function writeModule(dir, name, file) {
  fs.writeFileSync(path.join(dir, `${name}-wasm.mjs`),
    `// A WebAssembly module, base64: made by tools/shared/build-web.js from ${path.relative(root, file)}.\n` +
    `export default '\\\n${base64Lines(readModule(file))}';\n`);
  fs.copyFileSync(file, path.join(dir, `${name}.wasm`));
}

function buildWeb({ wasm = path.join(root, 'build', 'xxhash-web.wasm'), lightWasm = path.join(root, 'build', 'xxhash-light.wasm') } = {}) {
  readModule(wasm);
  readModule(lightWasm);
  const made = new Map();
  const pending = [...ROOTS];
  while (pending.length > 0) {
    const file = pending.shift();
    if (made.has(file) || SUBSTITUTES[file]) continue;
    const converted = convert(file, { withDefault: file === 'extra.js' });
    made.set(file, converted);
    pending.push(...converted.required);
  }
  const partial = `${GEN}.partial-${process.pid}`;
  fs.rmSync(partial, { recursive: true, force: true });
  for (const { out, text } of made.values()) {
    const target = path.join(partial, path.relative('web/gen', out));
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, text);
  }
  writeModule(partial, 'xxhash', wasm);
  writeModule(partial, 'xxhash-light', lightWasm);
  fs.rmSync(GEN, { recursive: true, force: true });
  fs.renameSync(partial, GEN);
  return GEN;
}

module.exports = { buildWeb };

if (require.main === module) {
  try {
    const [wasm, lightWasm] = process.argv.slice(2).map((file) => path.resolve(file));
    console.log(buildWeb({ ...(wasm ? { wasm } : {}), ...(lightWasm ? { lightWasm } : {}) }));
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
