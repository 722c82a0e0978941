'use strict';
// What a native add-on file is, read from its headers before it is handed to
// the system's loader: the loader maps the file, so a truncated one would
// take the process down with SIGBUS on first touch, and a file for another
// CPU, OS or C library fails with a message that names neither. Returns
// null when the file looks loadable here, else why not; `kind` is 'damaged',
// 'wrong-cpu' or 'wrong-platform'.

const fs = require('node:fs');

// ELF e_machine and PE Machine values by Node's name of the CPU.
const ELF_MACHINES = { ia32: 3, arm: 40, ppc64: 21, s390x: 22, x64: 62, arm64: 183, riscv64: 243, loong64: 258 };
const PE_MACHINES = { ia32: 0x14c, x64: 0x8664, arm64: 0xaa64, arm: 0x1c4 };
const cpuName = (table, value) => Object.keys(table).find((k) => table[k] === value) || `machine ${value}`;

function readHead(fd, size) {
  const head = Buffer.alloc(Math.min(size, 64 * 1024));
  fs.readSync(fd, head, 0, head.length, 0);
  return head;
}

// The C library an ELF add-on was linked against, from the libraries it
// needs: 'glibc', 'musl', or null when it names neither (or they cannot be
// read, which the system's loader then reports).
function elfLibc(fd, head, size, { le, u16, u64 }) {
  const phoff = u64(head, 32);
  const phentsize = u16(head, 54);
  const phnum = u16(head, 56);
  const segments = [];
  for (let i = 0; i < phnum && phoff + (i + 1) * phentsize <= head.length; i++) {
    const at = phoff + i * phentsize;
    segments.push({ type: le ? head.readUInt32LE(at) : head.readUInt32BE(at),
      offset: u64(head, at + 8), vaddr: u64(head, at + 16), filesz: u64(head, at + 32) });
  }
  const dynamic = segments.find((s) => s.type === 2); // PT_DYNAMIC
  if (!dynamic || dynamic.filesz > 64 * 1024) return null;
  const entries = Buffer.alloc(dynamic.filesz);
  fs.readSync(fd, entries, 0, entries.length, dynamic.offset);
  const needed = [];
  let strtab = null;
  let strsz = 0;
  for (let at = 0; at + 16 <= entries.length; at += 16) {
    const tag = u64(entries, at);
    const value = u64(entries, at + 8);
    if (tag === 0) break;
    if (tag === 1) needed.push(value); // DT_NEEDED
    else if (tag === 5) strtab = value; // DT_STRTAB, an address
    else if (tag === 10) strsz = value; // DT_STRSZ
  }
  const load = segments.find((s) => s.type === 1 && strtab >= s.vaddr && strtab < s.vaddr + s.filesz);
  if (strtab === null || !load || strsz > 1024 * 1024) return null;
  const offset = strtab - load.vaddr + load.offset;
  if (offset + strsz > size) return null;
  const strings = Buffer.alloc(strsz);
  fs.readSync(fd, strings, 0, strsz, offset);
  const names = needed.map((at) => strings.toString('latin1', at, strings.indexOf(0, at)));
  if (names.includes('libc.so.6')) return 'glibc';
  if (names.some((n) => n === 'libc.so' || n.startsWith('libc.musl-'))) return 'musl';
  return null;
}

function elfProblem(fd, head, size, arch, libc) {
  if (size < 64 || head[4] !== 2) return size < 64 ? 'truncated' : 'not a 64-bit ELF file';
  const le = head[5] === 1;
  const read = {
    le,
    u16: (b, o) => (le ? b.readUInt16LE(o) : b.readUInt16BE(o)),
    u64: (b, o) => Number(le ? b.readBigUInt64LE(o) : b.readBigUInt64BE(o)),
  };
  const u16 = (o) => read.u16(head, o);
  const u64 = (o) => read.u64(head, o);
  const machine = u16(18);
  if (ELF_MACHINES[arch] !== undefined && machine !== ELF_MACHINES[arch]) {
    return { kind: 'wrong-cpu', reason: `built for ${cpuName(ELF_MACHINES, machine)}, not for this ${arch} CPU` };
  }
  const phoff = u64(32);
  const shoff = u64(40);
  const phentsize = u16(54);
  const phnum = u16(56);
  const shentsize = u16(58);
  const shnum = u16(60);
  if (shoff + shnum * shentsize > size) return 'truncated (its section table lies past its end)';
  if (phoff + phnum * phentsize > head.length) return 'truncated (its program headers lie past its end)';
  for (let i = 0; i < phnum; i++) {
    const at = phoff + i * phentsize;
    const end = u64(at + 8) + u64(at + 32); // p_offset + p_filesz
    if (end > size) return 'truncated (a segment lies past its end)';
  }
  const built = libc ? elfLibc(fd, head, size, read) : null;
  if (built !== null && built !== libc) {
    return { kind: 'wrong-platform', reason: `built for ${built}, not for this ${libc} system` };
  }
  return null;
}

function peProblem(head, size, arch) {
  const pe = head.length >= 0x40 ? head.readUInt32LE(0x3c) : size;
  if (pe + 24 > head.length || head.readUInt32LE(pe) !== 0x4550) return 'truncated or not a PE file';
  const machine = head.readUInt16LE(pe + 4);
  if (PE_MACHINES[arch] !== undefined && machine !== PE_MACHINES[arch]) {
    return { kind: 'wrong-cpu', reason: `built for ${cpuName(PE_MACHINES, machine)}, not for this ${arch} CPU` };
  }
  const sections = head.readUInt16LE(pe + 6);
  const table = pe + 24 + head.readUInt16LE(pe + 20);
  if (table + sections * 40 > head.length) return 'truncated (its section table lies past its end)';
  for (let i = 0; i < sections; i++) {
    const at = table + i * 40;
    if (head.readUInt32LE(at + 20) + head.readUInt32LE(at + 16) > size) return 'truncated (a section lies past its end)';
  }
  return null;
}

// `file` exists; `libc` is the C library of this Linux process ('glibc' or
// 'musl'), or null when it does not matter. Problems of reading it at all
// (permissions) are left to the system's loader, which reports them in its
// own words.
function binaryProblem(file, { platform = process.platform, arch = process.arch, libc = null } = {}) {
  let fd;
  try {
    fd = fs.openSync(file, 'r');
  } catch (error) {
    if (error && error.code === 'EISDIR') return { kind: 'damaged', reason: 'is a directory, not a file' };
    return null;
  }
  try {
    const stat = fs.fstatSync(fd);
    if (!stat.isFile()) return { kind: 'damaged', reason: stat.isDirectory() ? 'is a directory, not a file' : 'is not a regular file' };
    const { size } = stat;
    const head = readHead(fd, size);
    let problem = null;
    const elf = head.length >= 4 && head.readUInt32BE(0) === 0x7f454c46;
    const mz = head.length >= 2 && head[0] === 0x4d && head[1] === 0x5a;
    if (platform === 'win32') problem = mz ? peProblem(head, size, arch) : 'not a Windows DLL';
    else if (platform === 'darwin' || platform === 'ios') problem = null;
    else if (mz) problem = { kind: 'wrong-platform', reason: 'a Windows DLL, not an ELF shared library' };
    else problem = elf ? elfProblem(fd, head, size, arch, libc) : (size === 0 ? 'empty' : 'not an ELF shared library');
    if (problem === null) return null;
    return typeof problem === 'string' ? { kind: 'damaged', reason: problem } : problem;
  } finally {
    fs.closeSync(fd);
  }
}

module.exports = { binaryProblem };
