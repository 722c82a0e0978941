'use strict';

// The module's export shape: its own keys and the xxh3 namespace's, in order.
const MODULE_KEYS = ['xxh32', 'xxh64', 'xxh3', 'Xxh32', 'Xxh64'];
const XXH3_KEYS = ['xxh64', 'xxh64WithSecret', 'xxh128', 'xxh128WithSecret', 'Xxh3'];

module.exports = { MODULE_KEYS, XXH3_KEYS };
