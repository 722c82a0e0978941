'use strict';
// The README's JavaScript examples run as pasted: each ```js block is a
// program of its own, loading the package by name as a user's code would.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { runNode } = require('./helpers/child');
const { nativeOnly } = require('./helpers/backend');

const root = path.join(__dirname, '..');
const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');

// [line of the opening fence, code] for every ```js block.
function jsBlocks(markdown) {
  const blocks = [];
  const fence = /^```js\n([\s\S]*?)^```$/gm;
  for (let match; (match = fence.exec(markdown)) !== null; ) {
    blocks.push([markdown.slice(0, match.index).split('\n').length, match[1]]);
  }
  return blocks;
}

describe('README examples', () => {
  const blocks = jsBlocks(readme);
  it('has examples to run', () => assert.ok(blocks.length > 0));
  for (const [line, code] of blocks) {
    // The crypto-style hashers need the native add-on.
    const skip = /\bcreateHash\(|\bXxh(32|64|3|128)Hash\b|\brestore\(/.test(code) && nativeOnly('the crypto-style hashers');
    it(`the block at README.md:${line} runs`, { skip }, () => {
      // Run from the package root, where the package resolves itself by name.
      const child = runNode({ code, cwd: root, timeout: 60_000 });
      assert.equal(child.signal, null, `crashed: ${child.stderr}`);
      assert.equal(child.status, 0, child.stderr);
      assert.doesNotMatch(child.stdout, /\bfalse\b/, 'a check the example prints came out false');
    });
  }
});
