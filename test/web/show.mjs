// Values compared and shown the same way in every runtime the web checks run
// in: bytes by their contents whatever their class (a Buffer under Node, a
// Uint8Array elsewhere), BigInts in hex, a throw by its class, code and
// message. Text only, so that a page or a child hands results back as JSON.

const isBytes = (v) => v instanceof Uint8Array;
const hexOf = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

export function sameValue(got, want) {
  if (isBytes(want)) return isBytes(got) && got.length === want.length && got.every((b, i) => b === want[i]);
  if (Array.isArray(want)) return Array.isArray(got) && got.length === want.length && want.every((w, i) => sameValue(got[i], w));
  return Object.is(got, want);
}

export function showThrown(e) {
  if (e instanceof Error) return `${e.name}${typeof e.code === 'string' ? ` [${e.code}]` : ''}: ${e.message}`;
  return `the non-Error ${String(e)}`;
}

export function show(v) {
  try {
    if (v !== null && typeof v === 'object' && 'threw' in v && Object.keys(v).length === 1) return `a throw of ${showThrown(v.threw)}`;
    if (typeof v === 'bigint') return `${v}n (0x${v.toString(16)})`;
    if (typeof v === 'number') return Number.isInteger(v) && v >= 0 ? `the number ${v} (0x${v.toString(16)})` : `the number ${v}`;
    if (typeof v === 'string') return `the string ${JSON.stringify(v.length > 120 ? `${v.slice(0, 120)}…` : v)}`;
    if (isBytes(v)) return `${v.constructor.name} of ${v.length} bytes ${hexOf(v.subarray(0, 24))}${v.length > 24 ? '…' : ''}`;
    if (Array.isArray(v)) return `[${v.map(show).join(', ')}]`;
    if (v !== null && typeof v.then === 'function') return 'a Promise';
    if (v !== null && typeof v === 'object') return `an object (${v.constructor ? v.constructor.name : 'no prototype'})`;
    return String(v);
  } catch (e) {
    return `a ${typeof v} that cannot be shown`;
  }
}
