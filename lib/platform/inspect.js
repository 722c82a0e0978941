'use strict';
// How Node's own error messages show a value, for the messages worded as
// Node's: under Node, util.inspect itself. The web build puts its own file in
// this one's place, which shows the values those messages meet the same way.
const { inspect } = require('node:util');

// Whether this Node shows a function without a name by its type, as
// "type function ([Function (anonymous)])" (Node 18), or as "function "
// (later releases): asked of node:crypto itself, once, when first needed.
let unnamedByType;
function showsUnnamedByType() {
  if (unnamedByType === undefined) {
    unnamedByType = false;
    try {
      require('node:crypto').createHash('sha256').update(() => {});
    } catch (error) {
      unnamedByType = error.code === 'ERR_INVALID_ARG_TYPE' && / Received type function /.test(error.message);
    }
  }
  return unnamedByType;
}

module.exports = { inspect, showsUnnamedByType };
