#!/usr/bin/env node
// Development stand-in for tolvia-serve, used only by `node e2e/run.mjs --fake`: serves the
// built interface (frontend/dist, or TOLVIA_FAKE_DIST) on 127.0.0.1 with history routing and
// a stand-in `window.tolvia` that answers App.GetVersion and refuses everything else.
// It prints its address with ?token= as its first line, as tolvia-serve does.

import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const dist = resolve(process.env.TOLVIA_FAKE_DIST || join(here, '..', 'dist'));
if (!existsSync(join(dist, 'index.html'))) {
  console.error(`fake-serve: ${dist}/index.html missing; run npm run build first`);
  process.exit(2);
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.png': 'image/png',
  '.json': 'application/json',
};

const FAKE_BRIDGE = `<script>(function () {
  var listeners = new Map();
  function call(object, method) {
    if (object === 'App' && method === 'GetVersion') return Promise.resolve('0.0.0-dev');
    return Promise.reject('unknown method ' + object + '.' + method);
  }
  function on(name, cb) { if (!listeners.has(name)) listeners.set(name, new Set()); listeners.get(name).add(cb); }
  function off() { for (var i = 0; i < arguments.length; i++) listeners.delete(arguments[i]); }
  window.tolvia = Object.freeze({ call: call, on: on, off: off });
})();</script>`;

const server = createServer(async (req, res) => {
  const path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
  let file = normalize(join(dist, path));
  if (!file.startsWith(dist + sep) || !existsSync(file) || path === '/') file = join(dist, 'index.html');
  try {
    let body = await readFile(file);
    if (file.endsWith('index.html')) body = Buffer.from(body.toString('utf8').replace('<head>', `<head>${FAKE_BRIDGE}`));
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404).end();
  }
});

server.listen(0, '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${server.address().port}/?token=dev`);
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close(() => process.exit(0)));
