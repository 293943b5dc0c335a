// The page's server (web/serve.js) against what a mistyped address, a
// hostile client or a second server can send it: each bad request gets a
// 4xx answer and the next good one is still served; files go out gzipped
// and cached by ETag; a bad or taken port is said in one line.
// Usage: node serve_test.js PAGE_DIR
'use strict';
const assert = require('assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('../../web/serve.js');

const [pageDir] = process.argv.slice(2);
const serveJs = path.join(__dirname, '../../web/serve.js');

// Sends raw bytes, returns the status line's code and the whole answer.
function raw(port, text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(text, 'latin1'));
    let answer = '';
    socket.on('data', (chunk) => { answer += chunk.toString('latin1'); });
    socket.on('close', () => resolve({ status: Number(answer.split(' ')[1]), answer }));
    socket.on('error', reject);
  });
}

const get = (port, target, headers = '') =>
  raw(port, `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n${headers}\r\n`);

function body(answer) {
  return Buffer.from(answer.slice(answer.indexOf('\r\n\r\n') + 4), 'latin1');
}

function header(answer, name) {
  const line = answer.split('\r\n').find((l) => l.toLowerCase().startsWith(name.toLowerCase() + ':'));
  return line ? line.slice(name.length + 1).trim() : undefined;
}

const badRequests = [
  // request line                                  status
  ['GET /% HTTP/1.1', 400],
  ['GET /%E0%A4%A HTTP/1.1', 400],
  ['GET /%00.html HTTP/1.1', 400],
  ['GET /index.html%00 HTTP/1.1', 400],
  ['GET http://[bad/ HTTP/1.1', 400],
  ['GET * HTTP/1.1', 400],
  ['GET /../../etc/passwd HTTP/1.1', 404],
  ['GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1', 404],
  ['GET /missing.js HTTP/1.1', 404],
  ['GET /index.exe HTTP/1.1', 404],
  ['GET / / HTTP/1.1', 400],
  ['DELETE /index.html HTTP/1.1', 405],
  ['\x00\x01\x02 nonsense', 400],
];

async function main() {
  let port;
  const server = serve(pageDir, 0, (bound) => { port = bound; });
  while (!port) await new Promise((resume) => setTimeout(resume, 10));
  try {
    for (const [line, status] of badRequests) {
      const r = await raw(port, `${line}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
      assert.strictEqual(r.status, status, `${JSON.stringify(line)}: ${r.answer.split('\r\n')[0]}`);
      const after = await get(port, '/');
      assert.strictEqual(after.status, 200, `after ${JSON.stringify(line)} the server stopped serving`);
    }
    console.log(`ok - ${badRequests.length} bad requests answered with 4xx, the server still serves`);

    const original = fs.readFileSync(path.join(pageDir, 'page.js'));
    const zipped = await get(port, '/page.js', 'Accept-Encoding: gzip, deflate\r\n');
    assert.strictEqual(zipped.status, 200);
    assert.strictEqual(header(zipped.answer, 'Content-Encoding'), 'gzip');
    assert.ok(zlib.gunzipSync(body(zipped.answer)).equals(original), 'gzipped body differs from the file');
    const plain = await get(port, '/page.js');
    assert.strictEqual(header(plain.answer, 'Content-Encoding'), undefined);
    assert.ok(body(plain.answer).equals(original));
    const tag = header(zipped.answer, 'ETag');
    assert.ok(tag, 'no ETag');
    assert.doesNotMatch(header(zipped.answer, 'Cache-Control') || '', /no-store/);
    const again = await get(port, '/page.js', `If-None-Match: ${tag}\r\n`);
    assert.strictEqual(again.status, 304, 'an unchanged file is sent again');
    assert.strictEqual(body(again.answer).length, 0);
    console.log('ok - gzip for browsers that take it, 304 for an unchanged file');
  } finally {
    server.close();
  }

  // Ports: one line on stderr, no stack trace, a non-zero status.
  const holder = net.createServer().listen(0, '127.0.0.1');
  await new Promise((resume) => holder.on('listening', resume));
  const taken = String(holder.address().port);
  for (const [portText, said] of [['abc', /not a port/], ['-1', /not a port/], ['99999', /not a port/],
                                   ['80.5', /not a port/], ['', /not a port/], [taken, /is taken/]]) {
    for (const args of [[pageDir, portText], ['--check-port', portText]]) {
      const r = spawnSync(process.execPath, [serveJs, ...args], { encoding: 'utf8', timeout: 10000 });
      const lines = r.stderr.trim().split('\n');
      assert.notStrictEqual(r.status, 0, `port ${JSON.stringify(portText)} accepted`);
      assert.strictEqual(lines.length, 1, `port ${JSON.stringify(portText)}:\n${r.stderr}`);
      assert.match(lines[0], said);
    }
  }
  holder.close();
  const free = spawnSync(process.execPath, [serveJs, '--check-port', '0'], { encoding: 'utf8', timeout: 10000 });
  assert.strictEqual(free.status, 0, free.stderr);
  console.log('ok - a bad or taken port is said in one line');
}

main().catch((error) => { console.error(error); process.exit(1); });
