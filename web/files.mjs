// The file functions of xxhash-napi/extra where there is no file system: the
// same exports, so that code importing them bundles, each failing with one
// error that says what to use instead.

function noFileSystem(caller) {
  return Object.assign(new Error(`${caller}: this runtime has no file system to read; ` +
    'hash a Blob or File with hashBlob, or a stream with hashStream'), { code: 'ERR_XXHASH_NO_FILE_SYSTEM' });
}

export async function hashFile() {
  throw noFileSystem('hashFile');
}

export function hashFileSync() {
  throw noFileSystem('hashFileSync');
}

export async function* hashFiles() {
  throw noFileSystem('hashFiles');
}
