'use strict';
// Hashers shaped as node:crypto's Hash: createHash(algorithm, options) and a
// class per algorithm, each a stream.Transform whose update and digest take
// and give what crypto's do, with copy() and save(). The hashing itself is
// the extra add-on's Hasher class (update, digest as canonical bytes, copy,
// save, restore).
const { Transform } = require('node:stream');
const { isUint8Array } = require('node:util/types');
const { Hasher } = require('./backend/extra.js').addon;
const { ALGORITHMS, NAMES } = require('./algorithms.js');
const { own, seedOrSecret } = require('./options.js');
const { hashFinalized, invalidArgType, invalidArgValue, outOfRange } = require('./node-errors.js');
const { bytesOfString, stringOfBytes } = require('./platform/bytes.js');

// The encodings crypto's update reads strings in, by their lower-case names;
// any other (or none) is UTF-8, as crypto reads it.
const STRING_ENCODINGS = {
  __proto__: null,
  hex: 'hex', base64: 'base64', base64url: 'base64url', latin1: 'latin1', binary: 'latin1', ascii: 'latin1',
  ucs2: 'utf16le', 'ucs-2': 'utf16le', utf16le: 'utf16le', 'utf-16le': 'utf16le',
};
// The encodings crypto's digest gives a string in; any other gives a Buffer.
const DIGEST_ENCODINGS = {
  __proto__: null,
  hex: 'hex', base64: 'base64', base64url: 'base64url', latin1: 'latin1', binary: 'latin1', ascii: 'ascii',
  utf8: 'utf8', 'utf-8': 'utf8', ucs2: 'utf16le', 'ucs-2': 'utf16le', utf16le: 'utf16le', 'utf-16le': 'utf16le',
};

function stringEncoding(encoding) {
  if (typeof encoding !== 'string' || encoding === 'utf8') return 'utf8';
  return STRING_ENCODINGS[encoding] || STRING_ENCODINGS[encoding.toLowerCase()] || 'utf8';
}

const kHandle = Symbol('xxhash handle');
const kFinalized = Symbol('xxhash finalized');
const kAlgorithm = Symbol('xxhash algorithm');

// The native hasher a new object adopts instead of making one from its
// options: set only around the construction that copy() and restore() make.
let adopted = null;

// The seed or secret of `options` checked, and the rest (its other own
// enumerable properties), which is the stream's, as crypto passes its
// options to the stream.
function splitOptions(algo, options) {
  if (options === null || typeof options !== 'object') return { seed: undefined, secret: undefined, stream: undefined };
  const stream = { ...options };
  delete stream.seed;
  delete stream.secret;
  const outputLength = own(stream, 'outputLength');
  if (outputLength !== undefined) checkOutputLength(outputLength, algo.size);
  return { ...seedOrSecret(algo, options), stream };
}

// crypto's outputLength is for extendable-output functions; any other hash
// takes only its own digest's size, and so does each of ours.
function checkOutputLength(length, size) {
  if (typeof length !== 'number') throw invalidArgType('options.outputLength', 'of type number', length);
  if (!Number.isInteger(length)) throw outOfRange('options.outputLength', 'an integer', length);
  if (length < 0 || length > 0xffffffff) throw outOfRange('options.outputLength', '>= 0 && <= 4294967295', length);
  if (length !== size) {
    // An OpenSSL error in crypto: a plain Error with its code and parts.
    throw Object.assign(new Error('error:030000B2:digital envelope routines::not XOF or invalid length'), {
      library: 'digital envelope routines', reason: 'not XOF or invalid length', code: 'ERR_OSSL_EVP_NOT_XOF_OR_INVALID_LENGTH',
    });
  }
}

function bytesOf(view) {
  return isUint8Array(view) ? view : new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
}

function newHandle(algo, seed, secret) {
  if (secret !== undefined) return Hasher.withSecret(algo.number, secret);
  return seed === undefined ? Hasher.withSeed(algo.number) : Hasher.withSeed(algo.number, seed);
}

// The base of the four classes; `algorithm` is one of ALGORITHMS' names.
// As crypto's Hash, it is a Transform whose stream is set up on first use
// (the first access of its stream state), not when it is made: setting up a
// stream costs tens of microseconds when it is not hot in V8, more than
// hashing a few hundred KiB, and most hashers are never used as streams. So
// it is a constructor function whose prototype is Transform's, not a class
// that would have to call Transform at once.
const kStreamOptions = Symbol('xxhash stream options');
function XxHash(algorithm, options) {
  if (new.target === undefined) throw new TypeError("Class constructor XxHash cannot be invoked without 'new'");
  let handle = adopted;
  adopted = null;
  const algo = typeof algorithm === 'string' ? ALGORITHMS[algorithm] : undefined;
  if (algo === undefined) {
    throw invalidArgValue('algorithm', algorithm, `must be one of ${NAMES}`);
  }
  let streamOptions;
  if (handle === null) {
    const { seed, secret, stream } = splitOptions(algo, options);
    handle = newHandle(algo, seed, secret);
    streamOptions = stream;
  } else {
    streamOptions = options;
  }
  this[kStreamOptions] = streamOptions;
  this[kHandle] = handle;
  this[kFinalized] = false;
  this[kAlgorithm] = algorithm;
}
Object.setPrototypeOf(XxHash.prototype, Transform.prototype);
Object.setPrototypeOf(XxHash, Transform);

// The stream's state, made when first asked for. Strings written to the
// stream then reach update with their encoding, as crypto's stream takes them.
for (const name of ['_readableState', '_writableState']) {
  Object.defineProperty(XxHash.prototype, name, {
    get() {
      Transform.call(this, this[kStreamOptions]);
      this._writableState.decodeStrings = false;
      return this[name];
    },
    // The stream's constructor sets it: an own property from then on.
    set(value) {
      Object.defineProperty(this, name, { value, enumerable: true, configurable: true, writable: true });
    },
    enumerable: true,
    configurable: true,
  });
}

Object.defineProperties(XxHash.prototype, Object.getOwnPropertyDescriptors(class {
  // The algorithm's name, as createHash takes it.
  get algorithm() {
    return this[kAlgorithm];
  }

  update(data, inputEncoding) {
    if (this[kFinalized]) throw hashFinalized();
    if (typeof data === 'string') {
      const encoding = stringEncoding(inputEncoding);
      if (encoding === 'utf8') {
        this[kHandle].update(data);
      } else {
        if (encoding === 'hex' && data.length % 2 !== 0) {
          throw invalidArgValue('encoding', inputEncoding, `is invalid for data of length ${data.length}`);
        }
        this[kHandle].update(bytesOfString(data, encoding));
      }
    } else if (ArrayBuffer.isView(data)) {
      this[kHandle].update(bytesOf(data));
    } else {
      throw invalidArgType('data', 'of type string or an instance of Buffer, TypedArray, or DataView', data);
    }
    return this;
  }

  digest(outputEncoding) {
    if (this[kFinalized]) throw hashFinalized();
    // As crypto: any value converts to its string, and an unknown encoding
    // gives the bytes.
    const encoding = outputEncoding ? `${outputEncoding}` : 'buffer';
    const bytes = this[kHandle].digest();
    this[kFinalized] = true;
    const as = DIGEST_ENCODINGS[encoding] || DIGEST_ENCODINGS[encoding.toLowerCase()];
    return as === undefined ? bytes : stringOfBytes(bytes, as);
  }

  // An independent hasher in the same state; `options` are the new stream's.
  copy(options) {
    if (this[kFinalized]) throw hashFinalized();
    return adopt(this[kAlgorithm], Hasher.copy(this[kHandle]), options);
  }

  // The state as bytes that restore() continues from: no secret in them, only
  // its fingerprint, so restoring a hasher made with a secret needs it again.
  save() {
    if (this[kFinalized]) throw hashFinalized();
    return this[kHandle].save();
  }

  _transform(chunk, encoding, callback) {
    this.update(chunk, encoding);
    callback();
  }

  // As crypto's: the digest is pushed without finalising the hasher, so a
  // digest() after the stream has ended gives it once more.
  _flush(callback) {
    this.push(this[kHandle].digest());
    callback();
  }
}.prototype));
delete XxHash.prototype.constructor;
Object.defineProperty(XxHash.prototype, 'constructor', { value: XxHash, writable: true, configurable: true });

class Xxh32Hash extends XxHash {
  constructor(options) {
    super('xxh32', options);
  }
}
class Xxh64Hash extends XxHash {
  constructor(options) {
    super('xxh64', options);
  }
}
class Xxh3Hash extends XxHash {
  constructor(options) {
    super('xxh3', options);
  }
}
class Xxh128Hash extends XxHash {
  constructor(options) {
    super('xxh128', options);
  }
}
const CLASSES = { __proto__: null, xxh32: Xxh32Hash, xxh64: Xxh64Hash, xxh3: Xxh3Hash, xxh128: Xxh128Hash };

// A new object of `algorithm`'s class around `handle`.
function adopt(algorithm, handle, options) {
  adopted = handle;
  try {
    return new CLASSES[algorithm](options);
  } finally {
    adopted = null;
  }
}

function createHash(algorithm, options) {
  if (typeof algorithm !== 'string') throw invalidArgType('algorithm', 'of type string', algorithm);
  const Class = CLASSES[algorithm];
  // crypto's own error for a name it does not know.
  if (Class === undefined) throw new Error('Digest method not supported');
  return new Class(options);
}

module.exports = { XxHash, Xxh32Hash, Xxh64Hash, Xxh3Hash, Xxh128Hash, createHash, adopt };
