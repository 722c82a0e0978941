// node:util/types where there is no Node: only what the module asks of it.

// %TypedArray%.prototype[@@toStringTag]: 'Uint8Array' for a Uint8Array (a
// Buffer too) of any realm, undefined for anything else.
const tagOf = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), Symbol.toStringTag).get;

export const isUint8Array = (value) => tagOf.call(value) === 'Uint8Array';
