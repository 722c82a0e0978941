'use strict';
// The errors the loader throws and warns with: a code of its own, the file
// concerned (`path`) and, where there is one, what the system said (`cause`).

function loadError(message, code, { cause, path, ...more } = {}) {
  const error = new Error(message, cause === undefined ? undefined : { cause });
  error.code = code;
  if (path !== undefined) error.path = path;
  Object.assign(error, more);
  return error;
}

module.exports = { loadError };
