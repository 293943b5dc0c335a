// The page in headless Chromium as a user meets it: a demo chosen with its
// button runs on, mouse moves over its canvas leave it running, a key press
// ends it with the eleven-line report, and "Run again" starts a new run.
// Usage: node page_input_test.js PAGE_DIR
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { serve } = require('../../web/serve.js');
const { launch } = require('../../web/chromium.js');

const [pageDir] = process.argv.slice(2);

const sleep = (ms) => new Promise((resume) => setTimeout(resume, ms));

// What the report of a run in the browser must say, line by line.
function checkReport(report, name, size, depth) {
  const lines = report.split('\n');
  assert.strictEqual(lines.length, 11, `eleven lines:\n${report}`);
  assert.strictEqual(lines[0], 'Please, mail us (ringtube-demos@example.org) this info :');
  assert.strictEqual(lines[1], `   Prog   : ${name} (SDL)`);
  assert.strictEqual(lines[2], `   Size   : ${size}`);
  assert.strictEqual(lines[3], `   Depth  : ${depth}`);
  // The compiler as what it is, not clang's claim to be GCC 4.2.
  assert.match(lines[8], /^ {3}EMCC {3}: \d+\.\d+\.\d+ \(clang \d+\.\d+\)$/);
  const fps = Number(lines[10].replace(/^ {3}FPS {4}: /, ''));
  assert.ok(fps > 0 && Number.isFinite(fps), lines[10]);
}

async function runUntilKey(browser, name, size, depth) {
  await browser.waitFor('window.ringtubeFrame > 10', 30000);
  const canvas = await browser.evaluate(`(() => {
    const c = document.querySelector('#stage canvas');
    const r = c.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height, width: c.width, height: c.height,
             rendering: getComputedStyle(c).imageRendering };
  })()`);
  // Scaled by a whole number, each pixel a crisp square.
  assert.strictEqual(`${canvas.width}x${canvas.height}`, size);
  const scale = canvas.w / canvas.width;
  assert.ok(Number.isInteger(scale) && scale >= 1 && canvas.h / canvas.height === scale,
    `scale ${canvas.w / canvas.width} x ${canvas.h / canvas.height}`);
  assert.strictEqual(canvas.rendering, 'pixelated');

  for (let i = 0; i < 20; ++i)
    await browser.mouseMove(canvas.x + (i * 37) % canvas.w, canvas.y + (i * 23) % canvas.h);
  const before = await browser.evaluate('window.ringtubeFrame');
  await sleep(500);
  assert.strictEqual(await browser.evaluate('window.ringtubeReport'), '', 'a mouse move ended the run');
  assert.ok(await browser.evaluate('window.ringtubeFrame') > before, 'the run stopped drawing');

  await browser.pressKey('a', 'KeyA', 65);
  await browser.waitFor("window.ringtubeReport !== ''", 10000);
  checkReport(await browser.evaluate('window.ringtubeReport'), name, size, depth);
  assert.ok(await browser.evaluate("!document.getElementById('result').hidden"), 'the report is not shown');
}

async function main() {
  if (!fs.existsSync(path.join(pageDir, 'index.html')))
    throw new Error(`no page in ${pageDir}: build it with scripts/build-web`);
  let port;
  const server = serve(pageDir, 0, (bound) => { port = bound; });
  while (!port) await sleep(10);
  const browser = await launch();
  try {
    await browser.open(`http://127.0.0.1:${port}/`);
    await browser.waitFor("document.readyState === 'complete'", 10000);
    for (const [name, size, depth] of [['ringspin', '320x200', 32], ['tubewarp', '256x257', 16]]) {
      await browser.evaluate(`document.getElementById('run-${name}').click()`);
      await runUntilKey(browser, name, size, depth);
      console.log(`ok - ${name}: mouse moves leave it running, a key ends it with its report`);
      await browser.evaluate("document.getElementById('again').click()");
      await browser.waitFor("window.ringtubeReport === ''", 5000);
      await runUntilKey(browser, name, size, depth);
      console.log(`ok - ${name}: run again`);
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
