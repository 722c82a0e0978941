'use strict';
// One request to a worker under workerd: the worker's folder holds
// worker.js (an ES module) and the .wasm modules it imports, each listed in a
// config as workerd's own modules, the .wasm ones precompiled (workerd
// compiles no wasm from bytes at run time). No nodejs_compat: no Node
// built-ins, no Buffer.
//
//   workerdRequest(exe, dir)  resolves with the JSON of the worker's answer
//                             to GET /; workerd is stopped after it
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Workerd serving `dir`'s worker.js (and the wasm module it imports) on a
// free port: resolves with the JSON of one request.
async function workerdRequest(exe, dir) {
  const port = await freePort();
  const wasm = fs.readdirSync(dir).filter((f) => f.endsWith('.wasm')).sort()
    .map((f) => `    (name = ${JSON.stringify(f)}, wasm = embed ${JSON.stringify(f)}),\n`).join('');
  fs.writeFileSync(path.join(dir, 'config.capnp'), `using Workerd = import "/workerd/workerd.capnp";
const config :Workerd.Config = (
  services = [(name = "main", worker = .worker)],
  sockets = [(name = "http", address = "127.0.0.1:${port}", http = (), service = "main")],
);
const worker :Workerd.Worker = (
  modules = [
    (name = "worker.js", esModule = embed "worker.js"),
${wasm}  ],
  compatibilityDate = "2025-01-01",
);
`);
  const child = spawn(exe, ['serve', path.join(dir, 'config.capnp')], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(`workerd exited (${code}, ${signal})`)));
  try {
    const deadline = Date.now() + 30_000;
    for (;;) {
      const r = await Promise.race([fetch(`http://127.0.0.1:${port}/`).then((res) => res.text(), () => null), exited]);
      if (typeof r === 'string' && r.startsWith('workerd exited')) throw new Error(`${r}:\n${output}`);
      if (r !== null) {
        try {
          return JSON.parse(r);
        } catch {
          throw new Error(`workerd answered ${r.slice(0, 500)}\n${output}`);
        }
      }
      if (Date.now() > deadline) throw new Error(`workerd did not answer within 30 s:\n${output}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  } finally {
    child.kill();
  }
}

module.exports = { workerdRequest };
