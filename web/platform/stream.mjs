// node:stream's Transform where there is no Node, for the crypto-style
// hashers: there they are no Node streams but the two ends of a web
// TransformStream, made on first use. `hash.writable` takes chunks (bytes,
// or strings as UTF-8) and `hash.readable` gives the digest's bytes once the
// writable end closes, so that `readable.pipeThrough(createHash('xxh3'))`
// hashes a web stream.

const kWeb = Symbol('web stream');
const kController = Symbol('readable controller');
const done = () => {};

// A constructor function, not a class: the hashers call it on themselves.
export function Transform() {}

function webStream(self) {
  if (self[kWeb] === undefined) {
    self[kWeb] = new TransformStream({
      transform: (chunk) => self._transform(chunk, undefined, done),
      flush: (controller) => {
        self[kController] = controller;
        self._flush(done);
      },
    });
  }
  return self[kWeb];
}

Object.defineProperties(Transform.prototype, {
  readable: { get() { return webStream(this).readable; }, configurable: true },
  writable: { get() { return webStream(this).writable; }, configurable: true },
  push: {
    value(chunk) {
      this[kController].enqueue(chunk);
      return true;
    },
    writable: true,
    configurable: true,
  },
});
