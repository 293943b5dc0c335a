// The page's server (web/serve.js) against what a mistyped address, a
// hostile client or a second server can send it: each bad request gets a
// 4xx answer and the next good one is still served; a link inside the
// directory is followed only to what lies inside it; files go out gzipped
// as Accept-Encoding's weights ask, revalidated by each coding's ETag
// (If-None-Match and If-Match lists, "*", weak and strong comparison), whole
// whatever Range asks; a server out of file descriptors answers 503 with
// Retry-After and serves again once it has some; a bad or taken port is
// said in one line.
// Usage: node serve_test.js PAGE_DIR
'use strict';
const assert = require('assert');
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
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

// Serves dir in this process: resolves to { server, port }.
async function serving(dir) {
  let port;
  const server = serve(dir, 0, (bound) => { port = bound; });
  while (!port) await new Promise((resume) => setTimeout(resume, 10));
  return { server, port };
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

// Links in a served directory of the test's own, which is itself reached
// through a link: [request, status, the file whose bytes come back].
// outside.js lies next to the directory, not in it.
const links = [
  // name in the directory, where it points
  ['passwd.js', '/etc/passwd'],
  ['secret.js', '../outside.js'],
  ['chain.js', 'secret.js'],
  ['up', '..'],
  ['inside.js', 'page.js'],
  ['absolute.js', null],  // page.js by its absolute path
  ['dangling.js', 'missing.js'],
  ['loop.js', 'loop.js'],
];
const linkRequests = [
  ['/page.js', 200, 'page.js'],
  ['/passwd.js', 404],
  ['/secret.js', 404],
  ['/chain.js', 404],
  ['/up/outside.js', 404],
  ['/up/page/page.js', 200, 'page.js'],
  ['/inside.js', 200, 'page.js'],
  ['/absolute.js', 200, 'page.js'],
  ['/dangling.js', 404],
  ['/loop.js', 404],
];

async function checkLinks() {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'rt-serve-links-'));
  const dir = path.join(top, 'page');
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'page.js'), 'page();\n');
  fs.writeFileSync(path.join(top, 'outside.js'), 'secret();\n');
  for (const [name, target] of links) fs.symlinkSync(target || path.join(dir, 'page.js'), path.join(dir, name));
  fs.symlinkSync('page', path.join(top, 'served'));
  const { server, port } = await serving(path.join(top, 'served'));
  try {
    for (const [target, status, file] of linkRequests) {
      const r = await get(port, target);
      assert.strictEqual(r.status, status, `${target}: ${r.answer.split('\r\n')[0]}: ${body(r.answer).toString().slice(0, 60)}`);
      if (file) assert.ok(body(r.answer).equals(fs.readFileSync(path.join(dir, file))), `${target}: not ${file}`);
    }
  } finally {
    server.close();
    fs.rmSync(top, { recursive: true, force: true });
  }
  console.log(`ok - ${linkRequests.length} requests through links: only what lies inside the directory is served`);
}

// Accept-Encoding as HTTP weighs it: [field (undefined: none), the coding
// of page.js, that of ringspin.png (sent as it is at best), 406 for none].
const codings = [
  [undefined, 'identity', 'identity'],
  ['', 'identity', 'identity'],
  ['gzip', 'gzip', 'identity'],
  ['gzip, deflate, br', 'gzip', 'identity'],
  ['GZip ; Q=0.5', 'gzip', 'identity'],
  ['x-gzip', 'gzip', 'identity'],
  ['gzip;q=0', 'identity', 'identity'],
  ['deflate, gzip;q=0.000', 'identity', 'identity'],
  ['gzip;q=0.5, identity', 'identity', 'identity'],
  ['gzip;q=0.5, identity;q=0.4', 'gzip', 'identity'],
  ['gzip;q=abc', 'identity', 'identity'],
  ['gzip;q=1.5', 'identity', 'identity'],
  ['*', 'gzip', 'identity'],
  ['gzip, identity;q=0', 'gzip', 406],
  ['identity;q=0', 406, 406],
  ['*;q=0', 406, 406],
  ['br, *;q=0', 406, 406],
  ['gzip, *;q=0', 'gzip', 406],
  ['*;q=0, identity', 'identity', 'identity'],
];

async function checkCodings(port, pageDir) {
  for (const [field, ...wanted] of codings) {
    for (const [file, coding] of [['page.js', wanted[0]], ['ringspin.png', wanted[1]]]) {
      const r = await get(port, '/' + file, field === undefined ? '' : `Accept-Encoding: ${field}\r\n`);
      const what = `${file}, Accept-Encoding ${JSON.stringify(field)}: ${r.answer.split('\r\n')[0]}`;
      if (coding === 406) {
        assert.strictEqual(r.status, 406, what);
        continue;
      }
      assert.strictEqual(r.status, 200, what);
      assert.strictEqual(header(r.answer, 'Content-Encoding') || 'identity', coding, what);
      const original = fs.readFileSync(path.join(pageDir, file));
      const got = coding === 'gzip' ? zlib.gunzipSync(body(r.answer)) : body(r.answer);
      assert.ok(got.equals(original), `${what}: the body is not the file`);
    }
  }
  console.log(`ok - ${codings.length} Accept-Encoding fields weighed as HTTP says, q=0 and identity;q=0 included`);
}

// Preconditions on page.js asked for gzipped: [fields, status], where G is
// the gzipped body's ETag and I the plain one's.
const preconditions = [
  ['If-None-Match: G', 304],
  ['If-None-Match: "x", G', 304],
  ['If-None-Match: "a,b" ,G', 304],
  ['If-None-Match: , ,G,', 304],
  ['If-None-Match: W/G', 304],
  ['If-None-Match: *', 304],
  ['If-None-Match: "x"\r\nIf-None-Match: G', 304],
  ['If-None-Match: "x", "y"', 200],
  ['If-None-Match: I', 200],
  ['If-None-Match: G junk', 200],
  ['If-Match: G', 200],
  ['If-Match: "x", G', 200],
  ['If-Match: *', 200],
  ['If-Match: W/G', 412],
  ['If-Match: I', 412],
  ['If-Match: G\r\nIf-None-Match: G', 304],
  ['If-Match: "x"\r\nIf-None-Match: G', 412],
];

async function checkPreconditions(port) {
  const gzipped = await get(port, '/page.js', 'Accept-Encoding: gzip\r\n');
  const plain = await get(port, '/page.js');
  const [G, I] = [gzipped, plain].map((r) => header(r.answer, 'ETag'));
  assert.ok(/^"[^"]+"$/.test(G) && /^"[^"]+"$/.test(I) && G !== I, `ETags ${G} and ${I}: one each coding`);
  assert.doesNotMatch(header(gzipped.answer, 'Cache-Control') || '', /no-store/);
  for (const [fields, status] of preconditions) {
    const asked = fields.replace(/\bG\b/g, G).replace(/\bI\b/g, I);
    const r = await get(port, '/page.js', `Accept-Encoding: gzip\r\n${asked}\r\n`);
    assert.strictEqual(r.status, status, `${JSON.stringify(asked)}: ${r.answer.split('\r\n')[0]}`);
    if (status === 304) {
      assert.strictEqual(body(r.answer).length, 0, `${asked}: a 304 with a body`);
      assert.strictEqual(header(r.answer, 'ETag'), G, `${asked}: the 304's ETag`);
    }
  }
  console.log(`ok - ${preconditions.length} If-None-Match and If-Match fields: lists, "*", weak and strong comparison`);
}

// Range is not served: the whole file, and the answer says ranges are not taken.
async function checkRanges(port, pageDir) {
  const original = fs.readFileSync(path.join(pageDir, 'page.js'));
  for (const fields of ['Range: bytes=0-9', 'Range: bytes=-5', 'Range: bytes=0-1,5-9',
                        'Range: bytes=99999999-', 'Range: bytes=0-9\r\nIf-Range: "x"']) {
    const r = await get(port, '/page.js', `${fields}\r\n`);
    assert.strictEqual(r.status, 200, `${fields}: ${r.answer.split('\r\n')[0]}`);
    assert.strictEqual(header(r.answer, 'Content-Range'), undefined, fields);
    assert.strictEqual(header(r.answer, 'Accept-Ranges'), 'none', fields);
    assert.ok(body(r.answer).equals(original), `${fields}: not the whole file`);
  }
  const head = await raw(port, 'HEAD /page.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n');
  assert.strictEqual(head.status, 200);
  assert.strictEqual(Number(header(head.answer, 'Content-Length')), original.length);
  assert.strictEqual(body(head.answer).length, 0);
  console.log('ok - Range is answered with the whole file and Accept-Ranges: none; HEAD as GET without the body');
}

// A server with few file descriptors, its connections held open until it
// has none left for a file: that request gets 503 with Retry-After (not
// 404: the file is there), and once the connections close it serves again.
async function checkOutOfDescriptors(pageDir) {
  const child = spawn('bash', ['-c', 'ulimit -n 64 && exec "$0" "$1" "$2" 0', process.execPath, serveJs, pageDir],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    let printed = '';
    child.stdout.on('data', (chunk) => { printed += chunk; });
    const until = Date.now() + 10000;
    while (!/127\.0\.0\.1:(\d+)/.test(printed)) {
      assert.ok(Date.now() < until && child.exitCode === null, `the server did not start: ${printed}`);
      await new Promise((resume) => setTimeout(resume, 10));
    }
    const port = Number(/127\.0\.0\.1:(\d+)/.exec(printed)[1]);
    const held = [];
    let refused = null;
    // Each held connection takes a descriptor; each request one more, for a moment.
    for (let i = 0; i < 100 && !refused; ++i) {
      const socket = net.connect(port, '127.0.0.1');
      held.push(socket);
      const status = await new Promise((resolve) => {
        let answer = '';
        socket.on('data', (chunk) => {
          answer += chunk.toString('latin1');
          if (answer.includes('\r\n\r\n')) resolve(answer);
        });
        socket.on('close', () => resolve(answer));
        socket.on('error', () => {});
        socket.write('GET /page.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
      });
      if (Number(status.split(' ')[1]) !== 200) refused = status;
    }
    assert.ok(refused, 'the server never ran out of file descriptors');
    assert.strictEqual(Number(refused.split(' ')[1]), 503, `out of file descriptors: ${refused.split('\r\n')[0]}`);
    assert.match(header(refused, 'Retry-After') || '', /^[0-9]+$/, 'a 503 without Retry-After');
    for (const socket of held) socket.destroy();
    await new Promise((resume) => setTimeout(resume, 200));
    const after = await get(port, '/page.js');
    assert.strictEqual(after.status, 200, 'no longer served once descriptors are free');
    console.log(`ok - out of file descriptors after ${held.length - 1} open connections: 503 with Retry-After, then served again`);
  } finally {
    child.kill();
  }
}

async function main() {
  const { server, port } = await serving(pageDir);
  try {
    for (const [line, status] of badRequests) {
      const r = await raw(port, `${line}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
      assert.strictEqual(r.status, status, `${JSON.stringify(line)}: ${r.answer.split('\r\n')[0]}`);
      const after = await get(port, '/');
      assert.strictEqual(after.status, 200, `after ${JSON.stringify(line)} the server stopped serving`);
    }
    console.log(`ok - ${badRequests.length} bad requests answered with 4xx, the server still serves`);
    await checkCodings(port, pageDir);
    await checkPreconditions(port);
    await checkRanges(port, pageDir);
  } finally {
    server.close();
  }
  await checkLinks();
  await checkOutOfDescriptors(pageDir);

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
