// base64 decoded as Node decodes it, on its own: the entries decode the
// inlined module with it, and a small app need not carry the rest of bytes.mjs.

export const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
export const URL_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';

// Either alphabet's digit -> its value, as Node decodes base64 and base64url alike.
const DIGITS = new Int8Array(128).fill(-1);
for (let i = 0; i < 64; i++) DIGITS[ALPHABET.charCodeAt(i)] = DIGITS[URL_ALPHABET.charCodeAt(i)] = i;

// Decoded as Node decodes base64: either alphabet, up to the first '=',
// whatever is no digit skipped.
export function bytesOfBase64(text) {
  const out = new Uint8Array((text.length * 3) >> 2);
  let bits = 0;
  let count = 0;
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 61) break;
    const digit = c < 128 ? DIGITS[c] : -1;
    if (digit < 0) continue;
    bits = (bits << 6) | digit;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out[n++] = (bits >> count) & 0xff;
    }
  }
  return out.subarray(0, n);
}

