// util.inspect where there is no Node, for the messages worded as Node's:
// the values those messages show (primitives, functions, arrays and typed
// arrays, Buffers, plain objects, one level deep) shown as Node shows them;
// anything more nested shown by its kind alone.

const ESCAPES = { '\n': '\\n', '\t': '\\t', '\b': '\\b', '\f': '\\f', '\r': '\\r', '\v': '\\v', '\\': '\\\\' };

// Node's quotes: single, unless the text holds one and no double quote;
// then double, unless it holds both: then a backtick, unless it holds one.
function quoted(text) {
  let quote = "'";
  if (text.includes("'")) {
    if (!text.includes('"')) quote = '"';
    else if (!text.includes('`') && !text.includes('${')) quote = '`';
  }
  const escaped = text.replace(/[\n\t\b\f\r\v\\]|[\x00-\x1f\x7f]/g,
    (c) => ESCAPES[c] || `\\x${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')}`);
  return quote + (quote === "'" ? escaped.replace(/'/g, "\\'") : escaped) + quote;
}

function primitive(value) {
  switch (typeof value) {
    case 'string': return quoted(value);
    case 'number': return Object.is(value, -0) ? '-0' : String(value);
    case 'bigint': return `${value}n`;
    case 'symbol': return value.toString();
    default: return String(value);
  }
}

const keyOf = (key) => (/^[A-Za-z_$][\w$]*$/.test(key) ? key : quoted(key));

// As util.inspect's defaults: lines of at most 128 columns, 100 items of an
// array shown, a Buffer's first 50 bytes.
const BREAK_LENGTH = 128;
const MAX_ITEMS = 100;
const MAX_BYTES = 50;

// util.inspect's columns for more than six short items: as many per line as
// make a block about as high as wide, numbers right-aligned.
function grouped(output, value) {
  const separatorSpace = 2;
  const shown = value.length > MAX_ITEMS ? output.length - 1 : output.length;
  let totalLength = 0;
  let maxLength = 0;
  for (let i = 0; i < shown; i++) {
    totalLength += output[i].length + separatorSpace;
    if (maxLength < output[i].length) maxLength = output[i].length;
  }
  const actualMax = maxLength + separatorSpace;
  if (!(actualMax * 3 < BREAK_LENGTH && (totalLength / actualMax > 5 || maxLength <= 6))) return output;
  const averageBias = Math.sqrt(actualMax - totalLength / output.length);
  const biasedMax = Math.max(actualMax - 3 - averageBias, 1);
  const columns = Math.min(Math.round(Math.sqrt(2.5 * biasedMax * shown) / biasedMax),
    Math.floor(BREAK_LENGTH / actualMax), 3 * 4, 15);
  if (columns <= 1) return output;
  const widths = [];
  for (let i = 0; i < columns; i++) {
    let width = 0;
    for (let j = i; j < shown; j += columns) if (output[j].length > width) width = output[j].length;
    widths.push(width + separatorSpace);
  }
  let numbers = true;
  for (let i = 0; i < output.length; i++) if (typeof value[i] !== 'number' && typeof value[i] !== 'bigint') numbers = false;
  const lines = [];
  for (let i = 0; i < shown; i += columns) {
    const last = Math.min(i + columns, shown) - 1;
    let line = '';
    for (let j = i; j < last; j++) {
      line += numbers ? `${output[j]}, `.padStart(widths[j - i], ' ') : `${output[j]}, `.padEnd(widths[j - i], ' ');
    }
    line += numbers ? output[last].padStart(widths[last - i] - separatorSpace, ' ') : output[last];
    lines.push(line);
  }
  if (shown < output.length) lines.push(output[shown]);
  return lines;
}

// An array's or typed array's items, as util.inspect lays them out.
function list(prefix, value, depth) {
  const items = [];
  const count = Math.min(value.length, MAX_ITEMS);
  for (let i = 0; i < count; i++) items.push(shown(value[i], depth - 1));
  if (value.length > count) items.push(`... ${value.length - count} more item${value.length - count > 1 ? 's' : ''}`);
  if (items.length === 0) return `${prefix}[]`;
  const lines = items.length > 6 ? grouped(items, value) : items;
  if (lines.length === items.length) {
    const start = items.length + prefix.length + 1 + 10;
    const total = items.reduce((sum, item) => sum + item.length, start);
    if (total + items.length <= BREAK_LENGTH) return `${prefix}[ ${items.join(', ')} ]`;
  }
  return `${prefix}[\n  ${lines.join(',\n  ')}\n]`;
}

const isBuffer = typeof globalThis.Buffer === 'function' && typeof globalThis.Buffer.isBuffer === 'function'
  ? globalThis.Buffer.isBuffer : () => false;
const typedArrayTag = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), Symbol.toStringTag).get;

function bytesShown(value) {
  const hex = [];
  for (let i = 0; i < Math.min(value.length, MAX_BYTES); i++) hex.push(value[i].toString(16).padStart(2, '0'));
  const more = value.length - MAX_BYTES;
  return `<${value.constructor.name} ${hex.join(' ')}${more > 0 ? ` ... ${more} more byte${more > 1 ? 's' : ''}` : ''}>`;
}

function shown(value, depth) {
  if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return primitive(value);
  if (typeof value === 'function') {
    const kind = /^class\b/.test(Function.prototype.toString.call(value)) ? 'class' : 'Function';
    if (kind === 'class') return `[class ${value.name || '(anonymous)'}]`;
    return value.name ? `[Function: ${value.name}]` : '[Function (anonymous)]';
  }
  const tag = typedArrayTag.call(value);
  if (tag !== undefined) {
    if (isBuffer(value)) return bytesShown(value);
    return depth < 0 ? `[${tag}]` : list(`${tag}(${value.length}) `, value, depth);
  }
  const proto = Object.getPrototypeOf(value);
  if (Array.isArray(value)) return depth < 0 ? '[Array]' : list('', value, depth);
  const name = proto === null ? null : proto.constructor && proto.constructor.name;
  const prefix = proto === null ? '[Object: null prototype] ' : name && name !== 'Object' ? `${name} ` : '';
  if (depth < 0) return proto === null ? '[Object: null prototype]' : `[${name || 'Object'}]`;
  const keys = Object.keys(value);
  if (keys.length === 0) return `${prefix}{}`;
  return `${prefix}{ ${keys.map((k) => `${keyOf(k)}: ${shown(value[k], depth - 1)}`).join(', ')} }`;
}

export function inspect(value, options) {
  const depth = options && typeof options.depth === 'number' ? options.depth : 2;
  return shown(value, depth);
}

// Node 18's wording of an unnamed function is Node's alone.
export const showsUnnamedByType = () => false;
