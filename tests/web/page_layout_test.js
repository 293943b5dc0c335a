// The page on the screens visitors have, in headless Chromium: for each
// window of the table the start screen is no wider than the window, its
// hint in view and Full screen not yet offered; for each demo the picture
// fits the window under the
// controls, every demo pixel is the same whole number of device pixels (the
// largest that fits), and when a run ends (a tap on a phone, a key
// elsewhere) its report and "Run again" are in view without scrolling.
// Usage: node page_layout_test.js PAGE_DIR [SCREENSHOT_DIR]
// Full screen shows the picture alone at the largest whole scale that fits
// the screen, once a run has put one there. With SCREENSHOT_DIR it saves the layouts the README shows.
'use strict';
const assert = require('assert');
const path = require('path');
const { servePage } = require('./page_server.js');
const { launch } = require('../../web/chromium.js');

const [pageDir, shotDir] = process.argv.slice(2);
const sleep = (ms) => new Promise((resume) => setTimeout(resume, ms));

// name, CSS width and height, device pixels per CSS pixel, phone
const windows = [
  ['desktop 1920x1080', 1920, 1080, 1, false],
  ['desktop 1366x768', 1366, 768, 1, false],
  ['phone 390x844', 390, 844, 3, true],
  ['1920x1080 at 125 %', 1536, 864, 1.25, false],
  ['1920x1080 at 150 %', 1280, 720, 1.5, false],
  ['1366x768 at 125 %', 1093, 614, 1.25, false],
  ['1366x768 at 150 %', 911, 512, 1.5, false],
];
const demos = { ringspin: [320, 200], tubewarp: [256, 257] };
// The layouts saved for the README.
const shots = { 'phone 390x844': 'web-phone', 'desktop 1366x768': 'web-1366x768' };

const kSlack = 1e-3;  // CSS pixels are doubles

function near(value, whole) {
  return Math.abs(value - whole) < kSlack;
}

// The page's width against the window's: nothing to scroll sideways.
const pageWidths = `[document.documentElement.scrollWidth, document.documentElement.clientWidth]`;

async function checkStartScreen(browser, base, [label, width, height]) {
  await browser.open(`${base}/`);
  await browser.waitFor("document.readyState === 'complete'", 10000);
  const [scrollWidth, clientWidth] = await browser.evaluate(pageWidths);
  assert.ok(scrollWidth <= clientWidth, `${label}, start screen: ${scrollWidth} CSS pixels wide in a ${clientWidth} window`);
  const hint = await browser.evaluate(`(() => {
    const h = document.getElementById('hint');
    const r = h.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, text: h.textContent.trim(),
             scrollWidth: h.scrollWidth, clientWidth: h.clientWidth };
  })()`);
  assert.ok(hint.text.startsWith('Choose a demo') && hint.left >= 0 && hint.right <= width + kSlack &&
            hint.top >= 0 && hint.bottom <= height && hint.scrollWidth <= hint.clientWidth,
            `${label}, start screen: the hint out of view: ${JSON.stringify(hint)}`);
  assert.ok(await browser.evaluate("document.getElementById('fullscreen').disabled"),
            `${label}, start screen: Full screen offered with no picture to show`);
  console.log(`ok - ${label}, start screen: ${scrollWidth} CSS pixels wide, the hint in view, no Full screen yet`);
}

async function checkWindow(browser, base, [label, width, height, ratio, phone]) {
  await browser.setViewport(width, height, ratio, phone);
  await checkStartScreen(browser, base, [label, width, height]);
  for (const [name, [w, h]] of Object.entries(demos)) {
    await browser.open(`${base}/?demo=${name}`);
    // A picture worth showing for the README: some seconds into the flight.
    const shot = shotDir && shots[label] && name === 'tubewarp';
    await browser.waitFor(`window.ringtubeFrame > ${shot ? 300 : 5}`, 30000);
    const got = await browser.evaluate(`(() => {
      const r = document.querySelector('#stage canvas').getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width,
               height: r.height, ratio: devicePixelRatio, innerWidth, innerHeight,
               scale: window.ringtubeScale };
    })()`);
    const what = `${label}, ${name}: ${JSON.stringify(got)}`;
    assert.strictEqual(got.ratio, ratio, what);
    const scale = got.width * ratio / w;
    assert.ok(near(scale, Math.round(scale)) && scale >= 1, `${what}: ${scale} device pixels a demo pixel`);
    assert.ok(near(got.height * ratio / h, Math.round(scale)), `${what}: not square`);
    assert.ok(near(got.left * ratio, Math.round(got.left * ratio)) &&
              near(got.top * ratio, Math.round(got.top * ratio)), `${what}: not on device pixel edges`);
    assert.ok(got.left >= 0 && got.top >= 0 && got.right <= width + kSlack && got.bottom <= height + kSlack,
      `${what}: the picture does not fit`);
    const larger = Math.round(scale) + 1;
    assert.ok(got.left + w * larger / ratio > width || got.top + h * larger / ratio > height,
      `${what}: ${larger} device pixels a demo pixel would fit too`);

    const x = (got.left + got.right) / 2;
    const y = (got.top + got.bottom) / 2;
    if (phone) await browser.tap(x, y);
    else await browser.pressKey('a', 'KeyA', 65);
    await browser.waitFor("window.ringtubeReport !== ''", 10000);
    for (const id of ['report', 'again']) {
      const box = await browser.evaluate(`(() => {
        const r = document.getElementById('${id}').getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, scrollY };
      })()`);
      assert.ok(box.top >= 0 && box.left >= 0 && box.bottom <= height + kSlack && box.right <= width + kSlack &&
                box.bottom > box.top, `${label}, ${name}: #${id} out of view: ${JSON.stringify(box)}`);
    }
    const result = await browser.evaluate(`(() => {
      const r = document.getElementById('result');
      return [r.scrollWidth, r.clientWidth, r.scrollHeight, r.clientHeight];
    })()`);
    assert.ok(result[0] <= result[1] && result[2] <= result[3],
      `${label}, ${name}: the report must be scrolled to be read: ${result}`);
    const [scrollWidth, clientWidth] = await browser.evaluate(pageWidths);
    assert.ok(scrollWidth <= clientWidth, `${label}, ${name}: ${scrollWidth} CSS pixels wide in a ${clientWidth} window`);
    if (shot)
      await browser.capture(path.join(shotDir, `${shots[label]}.png`));
    console.log(`ok - ${label}, ${name}: ${Math.round(scale)} device pixels a demo pixel, the report in view`);
  }
}

// In a 1920 x 1060 window tubewarp under the controls is 3 device pixels a
// demo pixel; on the whole screen, 4.
// Before any run Full screen does nothing: there is no picture to show.
async function checkFullScreen(browser, base) {
  await browser.setViewport(1920, 1060, 1, false);
  const button = `(() => {
    const r = document.getElementById('fullscreen').getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  })()`;
  await browser.open(`${base}/`);
  await browser.waitFor("document.readyState === 'complete'", 10000);
  await browser.click(...await browser.evaluate(button));
  await sleep(500);
  assert.strictEqual(await browser.evaluate('document.fullscreenElement'), null,
    'full screen before any run: a black screen without controls');
  await browser.evaluate("document.getElementById('run-tubewarp').click()");
  await browser.waitFor('window.ringtubeFrame > 5 && window.ringtubeScale === 3', 30000);
  const [x, y] = await browser.evaluate(button);
  await browser.click(x, y);
  await browser.waitFor("document.fullscreenElement === document.getElementById('stage')", 5000);
  if (shotDir) await browser.waitFor('window.ringtubeFrame > 300', 30000);
  await browser.waitFor('window.ringtubeScale === 4', 5000);
  const box = await browser.evaluate(`(() => {
    const r = document.querySelector('#stage canvas').getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, innerWidth, innerHeight };
  })()`);
  assert.ok(box.left >= 0 && box.top >= 0 && box.right <= box.innerWidth && box.bottom <= box.innerHeight,
    `full screen: the picture does not fit: ${JSON.stringify(box)}`);
  if (shotDir) await browser.capture(path.join(shotDir, 'web-fullscreen.png'));
  await browser.evaluate('document.exitFullscreen()');
  console.log('ok - full screen: none before a run; tubewarp from 3 to 4 device pixels a demo pixel on a 1920 x 1060 screen');
}

async function main() {
  const { server, port } = await servePage(pageDir);
  const browser = await launch();
  try {
    for (const window of windows) await checkWindow(browser, `http://127.0.0.1:${port}`, window);
    await checkFullScreen(browser, `http://127.0.0.1:${port}`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
