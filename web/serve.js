// Serves a directory on 127.0.0.1 only: the page and its demos.
// Usage: node serve.js DIR [PORT]; PORT 0 (the default) takes a free one.
//        node serve.js --check-port PORT: only says whether PORT can be taken.
// Prints the address to open once it listens. Only files that lie inside DIR
// once every symbolic link is followed go out. A request it cannot serve
// gets a 4xx answer and the server goes on; a server short of file
// descriptors answers 503, to be asked again. Files go out gzipped to
// browsers that take it (Accept-Encoding with its weights), with an ETag for
// each coding, so a browser that has them asks and gets 304 (If-None-Match,
// If-Match). Range is ignored, and said to be (Accept-Ranges: none): the page
// fetches each file whole, a range of a body gzipped for this answer would
// help no one, and HTTP lets a server send the whole file instead.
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
// Seconds after which a server short of file descriptors is worth asking again.
const kRetrySeconds = 1;
// The weight of sending a file as it is when Accept-Encoding does not name
// it: less than any a field can give (0.001 at least).
const kIdentityUnnamed = 0.0001;

// The file a request path names inside base, or the 4xx status that answers it.
// base and the path are only compared as text here; see servedFile.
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

// The status that answers a failure to find, open or read a file: the
// system out of descriptors or memory is a moment's trouble (503), any
// other a file that is not there to be served (404) or a fault (500).
function failureStatus(error) {
  if (['EMFILE', 'ENFILE', 'ENOMEM', 'EAGAIN'].includes(error.code)) return 503;
  if (['ENOENT', 'ENOTDIR', 'EISDIR', 'ELOOP', 'ENAMETOOLONG', 'EACCES', 'EPERM'].includes(error.code)) return 404;
  return 500;
}

// The file itself, with every link followed, if it lies inside the served
// directory (itself resolved, as it may be a link) and is of the page's
// kinds: done(error, realFile), realFile null when it is not to be served.
function servedFile(base, file, done) {
  fs.realpath(base, (baseError, realBase) => {
    if (baseError) {
      done(baseError);
      return;
    }
    fs.realpath(file, (error, real) => {
      if (error) done(error);
      else done(null, real.startsWith(realBase + path.sep) && types[path.extname(real)] ? real : null);
    });
  });
}

// Bodies by file, kept while the file's size and time stay the same.
const cache = new Map();

// Opens the file (never through a link put in its place since it was
// resolved) and reads it unless its body is known: done(error, entry), entry
// null for what is not a plain file. Every request takes a descriptor, so
// one short of them is told as it is.
function loadFile(file, done) {
  fs.open(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW, (openError, fd) => {
    if (openError) {
      done(openError);
      return;
    }
    const finish = (error, entry) => fs.close(fd, () => done(error, entry));
    fs.fstat(fd, (statError, stat) => {
      if (statError || !stat.isFile()) {
        finish(statError, null);
        return;
      }
      const tag = `${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}`;
      const known = cache.get(file);
      if (known && known.tag === tag) {
        finish(null, known);
        return;
      }
      fs.readFile(fd, (readError, body) => {
        if (readError) {
          finish(readError);
          return;
        }
        const entry = { tag, body, gzipped: null };
        if (!packed.has(path.extname(file))) entry.gzipped = zlib.gzipSync(body, { level: 9 });
        cache.set(file, entry);
        finish(null, entry);
      });
    });
  });
}

// The weights an Accept-Encoding field gives, by coding in lower case
// ("x-gzip" is gzip); an element whose weight is not a qvalue counts as not
// there.
function codingWeights(field) {
  const weights = new Map();
  for (const element of field.split(',')) {
    const [name, ...parameters] = element.split(';').map((part) => part.trim().toLowerCase());
    if (!name) continue;
    let weight = 1;
    for (const parameter of parameters) {
      if (!/^q\s*=/.test(parameter)) continue;
      const q = /^q\s*=\s*(0(\.[0-9]{0,3})?|1(\.0{0,3})?)$/.exec(parameter);
      weight = q ? Number(q[1]) : NaN;
    }
    if (!Number.isNaN(weight)) weights.set(name === 'x-gzip' ? 'gzip' : name, weight);
  }
  return weights;
}

// The coding to send the file in: 'gzip', 'identity', or null when the
// client takes neither. No Accept-Encoding field: as it is.
function chosenCoding(field, canGzip) {
  if (field === undefined) return 'identity';
  const weights = codingWeights(field);
  // A coding not named takes the weight of "*", if any. As it is, when not
  // named, stays acceptable but comes after any coding that is.
  const named = (coding, otherwise) => weights.has(coding) ? weights.get(coding)
    : weights.has('*') ? weights.get('*') : otherwise;
  const gzip = canGzip ? named('gzip', 0) : 0;
  const identity = named('identity', kIdentityUnnamed);
  if (gzip > 0 && gzip >= identity) return 'gzip';
  return identity > 0 ? 'identity' : null;
}

// The entity tags of an If-None-Match or If-Match field: '*', a list of
// { weak, opaque }, or null for a field that is neither (taken as absent).
// A tag may hold commas; a list may hold empty elements.
function entityTags(field) {
  if (/^[ \t]*\*[ \t]*$/.test(field)) return '*';
  const element = /[ \t]*(?:(W\/)?("[\x21\x23-\x7e\x80-\xff]*"))?[ \t]*(?:,|$)/y;
  const tags = [];
  while (element.lastIndex < field.length) {
    const at = element.lastIndex;
    const match = element.exec(field);
    if (!match || element.lastIndex === at) return null;
    if (match[2]) tags.push({ weak: Boolean(match[1]), opaque: match[2] });
  }
  return tags;
}

// Whether a precondition field holds for the file's tag: strong comparison
// for If-Match, weak for If-None-Match (our own tags are all strong).
function tagListed(field, tag, strong) {
  const tags = entityTags(field);
  if (tags === '*') return true;
  return tags.some((t) => t.opaque === tag && !(strong && t.weak));
}

function answer(response, status, headers = {}) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
  response.end(`${status} ${http.STATUS_CODES[status]}\n`);
}

function failed(response, error) {
  const status = failureStatus(error);
  answer(response, status, status === 503 ? { 'Retry-After': String(kRetrySeconds) } : {});
}

// The answer for a file found and read: the coding the client takes, then
// its preconditions on that coding's tag.
function send(request, response, file, entry) {
  const coding = chosenCoding(request.headers['accept-encoding'], entry.gzipped !== null);
  if (coding === null) {
    answer(response, 406, { 'Vary': 'Accept-Encoding' });
    return;
  }
  const gzip = coding === 'gzip';
  const tag = `"${entry.tag}${gzip ? '-gzip' : ''}"`;
  // The browser keeps each file and asks again before using it: a file
  // that did not change costs a 304 and no body.
  const headers = {
    'Content-Type': types[path.extname(file)],
    'Cache-Control': 'no-cache',
    'ETag': tag,
    'Vary': 'Accept-Encoding',
  };
  const ifMatch = request.headers['if-match'];
  if (ifMatch !== undefined && entityTags(ifMatch) !== null && !tagListed(ifMatch, tag, true)) {
    answer(response, 412);
    return;
  }
  const ifNoneMatch = request.headers['if-none-match'];
  if (ifNoneMatch !== undefined && entityTags(ifNoneMatch) !== null && tagListed(ifNoneMatch, tag, false)) {
    response.writeHead(304, headers).end();
    return;
  }
  const body = gzip ? entry.gzipped : entry.body;
  if (gzip) headers['Content-Encoding'] = 'gzip';
  headers['Content-Length'] = body.length;
  headers['Accept-Ranges'] = 'none';
  response.writeHead(200, headers);
  response.end(request.method === 'HEAD' ? undefined : body);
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
  servedFile(base, file, (resolveError, real) => {
    if (resolveError || !real) {
      if (resolveError) failed(response, resolveError);
      else answer(response, 404);
      return;
    }
    loadFile(real, (error, entry) => {
      if (error) failed(response, error);
      else if (!entry) answer(response, 404);
      else send(request, response, real, entry);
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
