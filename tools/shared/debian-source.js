'use strict';
// A Debian source package, fetched with `apt-get source` through apt set up
// privately: a deb-src entry for each deb entry of the machine's own sources,
// and package lists and a cache in a folder of ours, all given as options, so
// that the machine's apt configuration, lists and cache stay as they are. apt
// checks what it fetches against the archive's signed index, and dpkg-source
// unpacks it with Debian's changes applied.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { privateApt } = require('./private-apt.js');

function aptConfig(key) {
  const shell = spawnSync('apt-config', ['shell', 'VALUE', key], { encoding: 'utf8' });
  const match = /^VALUE='(.*)'$/m.exec(shell.stdout || '');
  return match ? match[1] : null;
}

// Twins of type `type` (deb-src, or deb itself) of the machine's enabled
// deb entries: one-line (.list) and deb822 (.sources) alike.
function sourceEntries(type = 'deb-src') {
  const list = aptConfig('Dir::Etc::SourceList/f') || '/etc/apt/sources.list';
  const parts = aptConfig('Dir::Etc::SourceParts/d') || '/etc/apt/sources.list.d/';
  const files = [list];
  if (fs.existsSync(parts)) files.push(...fs.readdirSync(parts).sort().map((f) => path.join(parts, f)));
  const oneLine = [];
  const deb822 = [];
  for (const file of files) {
    if (!fs.existsSync(file)) continue;
    const text = fs.readFileSync(file, 'utf8');
    if (file.endsWith('.sources')) {
      for (const paragraph of text.split(/\n\s*\n/)) {
        if (!/^Types:.*\bdeb\b/im.test(paragraph) || /^Enabled:\s*no\b/im.test(paragraph)) continue;
        deb822.push(paragraph.replace(/^Types:.*$/im, `Types: ${type}`).trim());
      }
    } else if (file === list || file.endsWith('.list')) {
      for (const line of text.split('\n')) {
        if (/^\s*deb\s/.test(line)) oneLine.push(line.replace(/^\s*deb\s/, `${type} `));
      }
    }
  }
  return { oneLine: oneLine.join('\n') + '\n', deb822: deb822.join('\n\n') + '\n' };
}

// Fetches and unpacks source package `name` at exactly `version` into `dest`
// and returns the unpacked tree. A mirror can be mid-update: one retry after a
// pause.
function debianSource(name, version, dest) {
  fs.rmSync(dest, { recursive: true, force: true });
  const { oneLine, deb822 } = sourceEntries();
  const apt = privateApt(path.join(dest, 'apt'), { sourcesList: oneLine, sourceParts: { 'machine.sources': deb822 } });
  const download = path.join(dest, 'download');
  let update;
  for (let attempt = 0; attempt < 2; attempt++) {
    if (attempt > 0) spawnSync('sleep', ['10']);
    fs.rmSync(download, { recursive: true, force: true });
    fs.mkdirSync(download);
    // Entries of other archives may serve no sources; what counts is whether
    // the source package is then found.
    update = spawnSync('apt-get', [...apt, 'update'], { encoding: 'utf8' });
    const source = spawnSync('apt-get', [...apt, 'source', `${name}=${version}`], { cwd: download, encoding: 'utf8' });
    if (source.status === 0) {
      const tree = fs.readdirSync(download).find((f) => fs.statSync(path.join(download, f)).isDirectory());
      if (tree) return path.join(download, tree);
    }
    if (attempt === 1) {
      throw new Error(`apt-get source ${name}=${version} failed:\n${update.stdout}${update.stderr}${source.stdout}${source.stderr}`);
    }
  }
  return null;
}

module.exports = { debianSource, sourceEntries };
