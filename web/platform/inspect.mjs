// util.inspect where there is no Node, for the messages worded as Node's:
// the values those messages show (primitives, functions, arrays and plain
// objects, one level deep) shown as Node shows them; anything more nested
// shown by its kind alone.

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

function shown(value, depth) {
  if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return primitive(value);
  if (typeof value === 'function') {
    const kind = /^class\b/.test(Function.prototype.toString.call(value)) ? 'class' : 'Function';
    if (kind === 'class') return `[class ${value.name || '(anonymous)'}]`;
    return value.name ? `[Function: ${value.name}]` : '[Function (anonymous)]';
  }
  const proto = Object.getPrototypeOf(value);
  if (Array.isArray(value)) {
    if (depth < 0) return '[Array]';
    return value.length === 0 ? '[]' : `[ ${value.map((v) => shown(v, depth - 1)).join(', ')} ]`;
  }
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
