'use strict';
// Preloaded (node --require) into a program under test: writes its peak
// resident memory to stderr as it exits, as "max RSS <n> KiB".
process.on('exit', () => {
  require('node:fs').writeSync(2, `max RSS ${process.resourceUsage().maxRSS} KiB\n`);
});
