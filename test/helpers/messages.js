'use strict';

// The module's error messages that tests compare exactly, each written once.
// Callers match on these texts, so they never change; a test that needs one
// takes it from here.

// An input that is neither a string nor a Uint8Array; the type named first
// is the one the function tried first.
// "non" for "none" is the module's own text, kept exactly on purpose.
const INPUT_BYTES_FIRST = 'Value is non of these types `Uint8Array`, `String`, ';
const INPUT_STRING_FIRST = 'Value is non of these types `String`, `Uint8Array`, ';

module.exports = { INPUT_BYTES_FIRST, INPUT_STRING_FIRST };
