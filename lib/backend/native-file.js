'use strict';
// What a native add-on file is, read from its headers before it is handed to
// the system's loader: the loader maps the file, so a truncated one would
// take the process down with SIGBUS on first touch, and a file for another
// CPU fails with a message that names neither. Returns null when the file
// looks loadable here, else why not; `kind` is 'damaged' or 'wrong-cpu'.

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

function elfProblem(head, size, arch) {
  if (size < 64 || head[4] !== 2) return size < 64 ? 'truncated' : 'not a 64-bit ELF file';
  const le = head[5] === 1;
  const u16 = (o) => (le ? head.readUInt16LE(o) : head.readUInt16BE(o));
  const u64 = (o) => Number(le ? head.readBigUInt64LE(o) : head.readBigUInt64BE(o));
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

// `file` exists. Problems of reading it at all (permissions) are left to the
// system's loader, which reports them in its own words.
function binaryProblem(file, platform = process.platform, arch = process.arch) {
  let fd;
  try {
    fd = fs.openSync(file, 'r');
  } catch {
    return null;
  }
  try {
    const { size } = fs.fstatSync(fd);
    const head = readHead(fd, size);
    let problem = null;
    const elf = head.length >= 4 && head.readUInt32BE(0) === 0x7f454c46;
    const mz = head.length >= 2 && head[0] === 0x4d && head[1] === 0x5a;
    if (platform === 'win32') problem = mz ? peProblem(head, size, arch) : 'not a Windows DLL';
    else if (platform === 'darwin' || platform === 'ios') problem = null;
    else problem = elf ? elfProblem(head, size, arch) : (size === 0 ? 'empty' : 'not an ELF shared library');
    if (problem === null) return null;
    return typeof problem === 'string' ? { kind: 'damaged', reason: problem } : problem;
  } finally {
    fs.closeSync(fd);
  }
}

module.exports = { binaryProblem };
