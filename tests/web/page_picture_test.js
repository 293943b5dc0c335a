// A visitor's own picture in headless Chromium: a PNG chosen on the page
// becomes ringspin's image.raw and tubewarp's texture.data, and the bytes
// the page feeds each demo equal ringtube-convert's output for the same
// file. A file the converter would refuse gets its message on the page.
// Usage: node page_picture_test.js PAGE_DIR RINGTUBE_CONVERT
'use strict';
const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('../../web/serve.js');
const { launch } = require('../../web/chromium.js');

const [pageDir, converter] = process.argv.slice(2);
const sleep = (ms) => new Promise((resume) => setTimeout(resume, ms));

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xEDB88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An 8-bit PNG of width x height, RGB or RGBA, pixel(x, y) giving the channels.
function png(width, height, channels, pixel) {
  const rows = Buffer.alloc((width * channels + 1) * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      pixel(x, y).slice(0, channels).forEach((v, c) => { rows[y * (width * channels + 1) + 1 + x * channels + c] = v; });
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = channels === 4 ? 6 : 2;
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// Fixtures: odd sizes both smaller and larger than the raw formats, so the
// resizing averages and enlarges; the RGBA one has clear pixels (laid over
// black) beside opaque ones.
const fixtures = [
  ['colours.png', png(97, 61, 3, (x, y) => [(x * 37 + y * 11) & 255, (x * y) & 255, (255 - x * 2 - y) & 255])],
  ['holes.png', png(403, 211, 4, (x, y) => [(x * 5) & 255, (y * 3) & 255, (x ^ y) & 255, [255, 0, 128, 64, 255, 200, 255][(x + y) % 7]])],
];
const targets = [['ringspin', 'to-image', 'raw'], ['tubewarp', 'to-texture', 'data']];

async function choose(browser, file) {
  const { root } = await browser.call('DOM.getDocument');
  const { nodeId } = await browser.call('DOM.querySelector', { nodeId: root.nodeId, selector: '#own-picture' });
  await browser.call('DOM.setFileInputFiles', { nodeId, files: [file] });
}

async function main() {
  if (!fs.existsSync(path.join(pageDir, 'index.html')))
    throw new Error(`no page in ${pageDir}: build it with scripts/build-web`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rt-picture-'));
  let port;
  const server = serve(pageDir, 0, (bound) => { port = bound; });
  while (!port) await sleep(10);
  const browser = await launch();
  try {
    for (const [file, bytes] of fixtures) {
      const picture = path.join(dir, file);
      fs.writeFileSync(picture, bytes);
      for (const [demo, command, extension] of targets) {
        const out = path.join(dir, `${file}.${extension}`);
        execFileSync(converter, [command, picture, out], { stdio: 'ignore' });
        await browser.open(`http://127.0.0.1:${port}/?demo=${demo}`);
        await browser.waitFor('window.ringtubeFrame > 2', 30000);
        await choose(browser, picture);
        await browser.waitFor(`window.ringtubeFrame > 2 && window.ringtubeFed && window.ringtubeFed.length && ` +
                              `document.getElementById('notice').textContent.includes('${file}')`, 30000);
        const fed = Buffer.from(await browser.evaluate(
          'btoa(String.fromCharCode.apply(null, window.ringtubeFed))'), 'base64');
        assert.ok(fed.equals(fs.readFileSync(out)), `${file}: the page's ${demo} data differs from ringtube-convert ${command}`);
        console.log(`ok - ${file} as ${demo}'s data: the bytes of ringtube-convert ${command}`);
      }
    }
    const bad = path.join(dir, 'notes.png');
    fs.writeFileSync(bad, 'not a picture\n');
    await browser.open(`http://127.0.0.1:${port}/?demo=ringspin`);
    await browser.waitFor('window.ringtubeFrame > 2', 30000);
    await choose(browser, bad);
    await browser.waitFor("document.getElementById('notice').textContent.includes(\"cannot read picture 'notes.png'\")", 10000);
    console.log('ok - a file that is no picture is refused with the converter\'s words');
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
