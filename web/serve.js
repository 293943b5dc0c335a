// Serves a directory on 127.0.0.1 only: the page and its demos.
// Usage: node serve.js DIR [PORT]; PORT 0 (the default) takes a free one.
//        node serve.js --check-port PORT: only says whether PORT can be taken.
// Prints the address to open once it listens. A request it cannot serve gets
// a 4xx answer and the server goes on; files go out gzipped to browsers that
// take it, with an ETag, so a browser that has them asks and gets 304.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};
// Already compressed: sent as they are.
const packed = new Set(['.png']);

// The file a request path names inside base, or the 4xx status that answers it.
function resolveRequest(base, requestUrl) {
  // Only origin-form paths ("/page.js?x"), never "http://host/..." or "*".
  if (typeof requestUrl !== 'string' || !requestUrl.startsWith('/')) return { status: 400 };
  const pathname = requestUrl.replace(/[?#].*$/s, '');
  let wanted;
  try {
    wanted = decodeURIComponent(pathname === '/' ? '/index.html' : pathname);
  } catch (error) {
    return { status: 400 };  // a lone or malformed %
  }
  if (wanted.includes('\0')) return { status: 400 };
  const file = path.resolve(base, '.' + wanted);
  // Only files of the page's own kinds, inside the served directory.
  if (!file.startsWith(base + path.sep) || !types[path.extname(file)]) return { status: 404 };
  return { file };
}

// Bodies by file, kept while the file's size and time stay the same.
const cache = new Map();

function loadFile(file, stat, done) {
  const tag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
  const known = cache.get(file);
  if (known && known.tag === tag) {
    done(null, known);
    return;
  }
  fs.readFile(file, (error, body) => {
    if (error) {
      done(error);
      return;
    }
    const entry = { tag, body, gzipped: null };
    if (!packed.has(path.extname(file))) entry.gzipped = zlib.gzipSync(body, { level: 9 });
    cache.set(file, entry);
    done(null, entry);
  });
}

function answer(response, status) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
  response.end(`${status} ${http.STATUS_CODES[status]}\n`);
}

function handle(base, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.setHeader('Allow', 'GET, HEAD');
    answer(response, 405);
    return;
  }
  const { file, status } = resolveRequest(base, request.url);
  if (status) {
    answer(response, status);
    return;
  }
  fs.stat(file, (statError, stat) => {
    if (statError || !stat.isFile()) {
      answer(response, 404);
      return;
    }
    loadFile(file, stat, (error, entry) => {
      if (error) {
        answer(response, 404);
        return;
      }
      // The browser keeps each file and asks again before using it: a file
      // that did not change costs a 304 and no body.
      const headers = {
        'Content-Type': types[path.extname(file)],
        'Cache-Control': 'no-cache',
        'ETag': entry.tag,
        'Vary': 'Accept-Encoding',
      };
      if (request.headers['if-none-match'] === entry.tag) {
        response.writeHead(304, headers).end();
        return;
      }
      let body = entry.body;
      if (entry.gzipped && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
        body = entry.gzipped;
        headers['Content-Encoding'] = 'gzip';
      }
      headers['Content-Length'] = body.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
    });
  });
}

// A port as typed: a whole number from 0 to 65535, or null.
function parsePort(text) {
  if (!/^[0-9]{1,5}$/.test(String(text))) return null;
  const port = Number(text);
  return port <= 65535 ? port : null;
}

// onError gets the listening error (a taken port) as one line of text.
function serve(root, port, onListening, onError) {
  const base = path.resolve(root);
  const server = http.createServer((request, response) => {
    try {
      handle(base, request, response);
    } catch (error) {
      if (!response.headersSent) answer(response, 400);
      else response.destroy();
    }
  });
  // A request line or header that is not HTTP: 400, and the server goes on.
  server.on('clientError', (error, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
    else socket.destroy();
  });
  server.on('error', (error) => {
    const why = error.code === 'EADDRINUSE' ? `port ${port} is taken`
      : error.code === 'EACCES' ? `port ${port} needs more rights than this user has`
      : `cannot listen on port ${port}: ${error.message}`;
    if (onError) onError(why);
    else throw error;
  });
  server.listen(port, '127.0.0.1', () => onListening(server.address().port));
  return server;
}

module.exports = { serve, resolveRequest, parsePort };

if (require.main === module) {
  const fail = (line, status) => {
    console.error(`serve.js: ${line}`);
    process.exit(status);
  };
  const args = process.argv.slice(2);
  const checkOnly = args[0] === '--check-port';
  if (checkOnly) args.shift();
  const [root, portText] = checkOnly ? ['.', args[0]] : args;
  if (!root) fail('usage: node serve.js DIR [PORT] | --check-port PORT', 2);
  const port = parsePort(portText === undefined ? '0' : portText);
  if (port === null) fail(`"${portText}" is not a port: give a whole number from 0 to 65535`, 2);
  const server = serve(root, port, (bound) => {
    if (checkOnly) {
      server.close();
      return;
    }
    console.log(`Serving ${path.resolve(root)}`);
    console.log(`Open http://127.0.0.1:${bound}/ in a browser (Ctrl-C stops).`);
  }, (why) => fail(`${why}: choose another with scripts/serve-web PORT`, 1));
}
