'use strict';
// Which C library this Linux process runs on, 'glibc' or 'musl', to choose
// between the prebuilt binaries built for each. Node's diagnostic report says
// it exactly (its header names the glibc version only under glibc), but
// making a report costs milliseconds; the ELF interpreter of the running
// executable says the same in microseconds, so that is asked first and the
// report only when the executable names neither loader (a static build).

const fs = require('node:fs');

let known = null;

function interpreter(file) {
  let fd;
  try {
    fd = fs.openSync(file, 'r');
    const head = Buffer.alloc(4096);
    const got = fs.readSync(fd, head, 0, head.length, 0);
    if (got < 64 || head.readUInt32BE(0) !== 0x7f454c46 || head[4] !== 2 || head[5] !== 1) return null;
    const phoff = Number(head.readBigUInt64LE(32));
    const phentsize = head.readUInt16LE(54);
    const phnum = head.readUInt16LE(56);
    for (let i = 0; i < phnum && phoff + (i + 1) * phentsize <= got; i++) {
      const at = phoff + i * phentsize;
      if (head.readUInt32LE(at) !== 3) continue; // PT_INTERP
      const offset = Number(head.readBigUInt64LE(at + 8));
      const length = Number(head.readBigUInt64LE(at + 32));
      if (length > 4096) return null;
      const text = Buffer.alloc(length);
      fs.readSync(fd, text, 0, length, offset);
      return text.toString('latin1').replace(/\0.*$/s, '');
    }
    return null;
  } catch {
    return null;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

function fromReport() {
  try {
    const header = process.report.getReport().header;
    return header.glibcVersionRuntime ? 'glibc' : 'musl';
  } catch {
    return 'glibc';
  }
}

function cLibrary() {
  if (known === null) {
    const interp = interpreter(process.execPath) || '';
    if (/ld-musl-/.test(interp)) known = 'musl';
    else if (/ld-linux/.test(interp)) known = 'glibc';
    else known = fromReport();
  }
  return known;
}

module.exports = { cLibrary };
