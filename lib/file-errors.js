'use strict';
// The errors of reading files: the system's own (as Node's fs gives them),
// and xxhash-napi/extra's for a file that changed while it was read, a
// buffer that could not be had. Paths are cut short in
// messages, so that no message grows with its input.
const { getSystemErrorMap } = require('node:util');

const SYSTEM_ERRORS = getSystemErrorMap();
// libuv's numbers differ by OS (ENOENT is -2 on Linux, -4058 on Windows).
const ERRNO_OF = new Map([...SYSTEM_ERRORS].map(([errno, [code]]) => [code, -errno]));

function shown(path) {
  const text = typeof path === 'string' ? path : Buffer.from(path).toString();
  return text.length > 200 ? `${text.slice(0, 200)}...` : text;
}

// As fs would throw it: code, errno (negative), syscall and path. `errno`
// is the system's positive number, or its code ('ENOENT').
function systemError(errno, syscall, path) {
  if (typeof errno === 'string') errno = ERRNO_OF.get(errno);
  const [code, description] = SYSTEM_ERRORS.get(-errno) || [`Unknown system error ${errno}`, 'unknown error'];
  return Object.assign(new Error(`${code}: ${description}, ${syscall} '${shown(path)}'`), {
    errno: -errno, code, syscall, path,
  });
}

// Out of descriptors, the process's or the system's: worth trying again
// once some are closed. `error` is fs's, or the system's positive errno.
const OUT_OF_DESCRIPTORS = new Set(['EMFILE', 'ENFILE']);
function outOfDescriptors(error) {
  if (typeof error === 'number') return OUT_OF_DESCRIPTORS.has((SYSTEM_ERRORS.get(-error) || [])[0]);
  return OUT_OF_DESCRIPTORS.has(error && error.code);
}

function changedError(caller, path) {
  return Object.assign(new Error(`${caller}: '${shown(path)}' changed while it was read (its size or modification time); no hash is given`), {
    code: 'ERR_XXHASH_FILE_CHANGED', path,
  });
}

function memoryError(caller, path, bytes) {
  return Object.assign(new RangeError(`${caller}: could not allocate a ${bytes}-byte buffer to read '${shown(path)}'`), {
    code: 'ERR_XXHASH_NO_MEMORY', path,
  });
}

module.exports = { systemError, changedError, memoryError, outOfDescriptors };
