// The page in headless Chromium as a user meets it: a demo chosen with its
// button runs on, mouse moves over its canvas leave it running, a key press
// ends it with the eleven-line report, and "Run again" starts a new run.
// A tap, a click on the picture or End run ends a run too; the browser's
// own keys do not; switching demos keeps the report until the next run
// shows; the address follows the demo; bad query values are ignored and
// said, a stop beyond what a person waits for among them; the frames drawn
// unshown on the way to a stop are counted on the page, and a key or End
// run ends such a run at the frame reached; the FPS box does not keep a
// rate once a run has ended; a slow line shows the page loading, a server
// short of file descriptors for a moment is asked again, a missing file is
// named; and nothing but the answers of those servers puts an error in the
// console.
// Usage: node page_input_test.js PAGE_DIR
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { serve } = require('../../web/serve.js');
const { servePage } = require('./page_server.js');
const { launch } = require('../../web/chromium.js');

const [pageDir] = process.argv.slice(2);
const kMostStop = 100000;  // the page's bound on &stop=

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

const canvasCentre = `(() => {
  const r = document.querySelector('#stage canvas:not(.next)').getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2];
})()`;

// Ways to end a run: each must bring the report.
const enders = [
  ['a tap on the picture', async (browser) => {
    await browser.setViewport(390, 844, 3, true);
    const [x, y] = await browser.evaluate(canvasCentre);
    await browser.tap(x, y);
  }],
  ['a click on the picture', async (browser) => {
    const [x, y] = await browser.evaluate(canvasCentre);
    await browser.click(x, y);
  }],
  ['End run', async (browser) => {
    const [x, y] = await browser.evaluate(`(() => {
      const r = document.getElementById('end').getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    })()`);
    await browser.click(x, y);
  }],
  ['Escape', (browser) => browser.pressKey('Escape', 'Escape', 27)],
  ['Enter', (browser) => browser.pressKey('Enter', 'Enter', 13)],
];

// Keys that stay the browser's: [key, code, keyCode, modifiers]. The run
// goes on and the page leaves the key alone.
const browserKeys = [
  ['F5', 'F5', 116, 0],
  ['F11', 'F11', 122, 0],
  ['F12', 'F12', 123, 0],
  ['Tab', 'Tab', 9, 0],
  ['l', 'KeyL', 76, 2],  // Ctrl+L
  ['=', 'Equal', 187, 2],  // Ctrl+=
  ['Tab', 'Tab', 9, 1],  // Alt+Tab
  ['Control', 'ControlLeft', 17, 2],
  ['Alt', 'AltLeft', 18, 1],
  ['Meta', 'MetaLeft', 91, 4],
  ['Shift', 'ShiftLeft', 16, 8],
];

// Query values the page must not take: [query, what the notice names].
const badQueries = [
  ['?demo=toString', 'demo=toString'],
  ['?demo=constructor', 'demo=constructor'],
  ['?demo=__proto__', 'demo=__proto__'],
  ['?demo=ringspin&stop=4294967297', 'stop=4294967297'],
  ['?demo=ringspin&stop=4294967295', 'stop=4294967295'],
  ['?demo=ringspin&stop=100001', 'stop=100001'],
  ['?demo=ringspin&stop=99999999999', 'stop=99999999999'],
  ['?demo=ringspin&stop=0x20', 'stop=0x20'],
  ['?demo=ringspin&stop=-5', 'stop=-5'],
  ['?demo=ringspin&stop=1e3', 'stop=1e3'],
  ['?demo=ringspin&frames=100001', 'frames=100001'],
  ['?demo=ringspin&frames=2k', 'frames=2k'],
  ['?demo=ringspin&fps=0', 'fps=0'],
  ['?demo=ringspin&fps=abc', 'fps=abc'],
];

async function checkEnders(browser, base) {
  for (const [how, end] of enders) {
    await browser.setViewport(1366, 768, 1, false);
    await browser.open(`${base}/?demo=tubewarp`);
    await browser.waitFor('window.ringtubeFrame > 10', 30000);
    await end(browser);
    await browser.waitFor("window.ringtubeReport !== ''", 10000);
    checkReport(await browser.evaluate('window.ringtubeReport'), 'tubewarp', '256x257', 16);
    console.log(`ok - ${how} ends a run with its report`);
  }
  await browser.setViewport(1366, 768, 1, false);
}

async function checkBrowserKeys(browser, base) {
  await browser.open(`${base}/?demo=ringspin`);
  await browser.waitFor('window.ringtubeFrame > 10', 30000);
  // Registered after the page's own listener on the same target: sees
  // whether the page took the key.
  await browser.evaluate(`window.keysTaken = [];
    window.addEventListener('keydown', (e) => window.keysTaken.push(e.defaultPrevented));`);
  for (const [key, code, keyCode, modifiers] of browserKeys) {
    await browser.pressKey(key, code, keyCode, modifiers);
    await sleep(100);
    const [taken] = await browser.evaluate('window.keysTaken.splice(0)');
    assert.strictEqual(taken, false, `${key} (modifiers ${modifiers}) is taken from the browser`);
    assert.strictEqual(await browser.evaluate('window.ringtubeReport'), '',
      `${key} (modifiers ${modifiers}) ended the run`);
  }
  console.log(`ok - ${browserKeys.length} browser keys are left to the browser and leave the run going`);
}

async function checkSwitching(browser, base) {
  await browser.open(`${base}/?demo=ringspin&fps=30`);
  await browser.waitFor('window.ringtubeFrame > 10', 30000);
  await browser.pressKey('a', 'KeyA', 65);
  await browser.waitFor("window.ringtubeReport !== ''", 10000);
  // Until tubewarp's first frame, ringspin's report stays.
  const seen = await browser.evaluate(`new Promise((resolve) => {
    const seen = [];
    const look = () => {
      seen.push([window.ringtubeFrame, !document.getElementById('result').hidden,
                 document.getElementById('report').textContent.includes('ringspin')]);
      if (window.ringtubeFrame > 0 || seen.length > 2000) resolve(seen);
      else setTimeout(look, 0);
    };
    document.getElementById('run-tubewarp').click();
    look();
  })`);
  for (const [frame, shown, ringspin] of seen.slice(0, -1))
    assert.ok(frame === 0 && shown && ringspin, `the report went before the next run showed: ${seen}`);
  assert.strictEqual(await browser.evaluate('location.search'), '?demo=tubewarp&fps=30');
  console.log('ok - switching demos keeps the report until the next run shows; the address follows');
}

async function checkQueries(browser, base) {
  for (const [query, named] of badQueries) {
    await browser.open(`${base}/${query}`);
    await browser.waitFor("document.readyState === 'complete'", 10000);
    const notice = await browser.evaluate("document.getElementById('notice').hidden ? '' : " +
                                          "document.getElementById('notice').textContent");
    assert.ok(notice.includes(named), `${query}: the notice says ${JSON.stringify(notice)}`);
    if (named.startsWith('stop=') || named.startsWith('frames='))
      assert.ok(notice.includes(`(not a frame number from 1 to ${kMostStop})`), `${query}: the bound not said: ${notice}`);
    if (query.includes('demo=ringspin')) {
      // Ignored: the run goes on past where a misread value would stop it.
      await browser.waitFor('window.ringtubeFrame > 40', 30000);
      await sleep(200);
      assert.strictEqual(await browser.evaluate('window.ringtubeReport'), '', `${query} stopped the run`);
    } else {
      assert.ok(await browser.evaluate("!document.getElementById('hint').hidden"), `${query}: no hint`);
    }
  }
  console.log(`ok - ${badQueries.length} bad query values ignored and said`);
}

// A run to the last stop the page takes: the hint counts the frames drawn
// unshown, and a key or End run ends the run at the frame reached (long
// before the stop), on show with the report.
const longStopEnders = [
  ['a key', (browser) => browser.pressKey('a', 'KeyA', 65)],
  ['End run', (browser) => browser.evaluate("document.getElementById('end').click()")],
];

async function checkLongStop(browser, base) {
  const hint = "document.getElementById('hint').hidden ? '' : document.getElementById('hint').textContent";
  const drawing = new RegExp(`^Drawing ringspin up to frame ${kMostStop} unshown: ([0-9]+) %\\. ` +
                             'End run or a key ends it at the frame reached\\.$');
  for (const [how, end] of longStopEnders) {
    await browser.open(`${base}/?demo=ringspin&stop=${kMostStop}`);
    await browser.waitFor(`/^Drawing/.test(${hint})`, 30000);
    const first = await browser.evaluate(hint);
    assert.match(first, drawing);
    await browser.waitFor(`(/([0-9]+) %/.exec(${hint}) || [])[1] > ${drawing.exec(first)[1]}`, 10000);
    assert.strictEqual(await browser.evaluate('window.ringtubeFrame'), 0, 'a frame shown before the last second');
    const endedAt = Date.now();
    await end(browser);
    await browser.waitFor("window.ringtubeReport !== ''", 5000);
    const waited = Date.now() - endedAt;
    const [frame, onShow, notice] = await browser.evaluate(`[window.ringtubeFrame,
      document.querySelectorAll('#stage canvas:not(.next)').length, ${hint}]`);
    assert.ok(frame > 0 && frame < kMostStop - 60, `${how}: ended with frame ${frame} on show`);
    assert.strictEqual(onShow, 1, `${how}: the frame reached is not on show`);
    assert.strictEqual(notice, '', `${how}: the hint stays: ${notice}`);
    console.log(`ok - &stop=${kMostStop}: the frames drawn unshown counted (${first.match(/[0-9]+ %/)[0]} first), ` +
                `${how} ends the run at frame ${frame} in ${waited} ms`);
  }
}

// The FPS box shows the rate while a run runs, and says when it has ended.
async function checkFpsAfterRun(browser, base) {
  await browser.open(`${base}/?demo=tubewarp`);
  await browser.waitFor('window.ringtubeFrame > 10', 30000);
  await browser.evaluate("document.getElementById('show-fps').click()");
  const counter = "document.getElementById('fps-counter').value";
  await browser.waitFor(`/^[0-9.]+ FPS$/.test(${counter})`, 5000);
  await browser.pressKey('a', 'KeyA', 65);
  await browser.waitFor("window.ringtubeReport !== ''", 10000);
  await sleep(300);
  assert.strictEqual(await browser.evaluate(counter), 'ended', 'the FPS box after the run');
  await browser.evaluate("document.getElementById('again').click()");
  await browser.waitFor(`/^[0-9.]+ FPS$/.test(${counter})`, 5000);
  console.log('ok - the FPS box says "ended" once a run has ended, the rate again in the next');
}

// Makes the server's next opens of a file fail as a system out of file
// descriptors does, count times; the function returned gives fs.open back
// and says how many it refused.
function refuseOpens(file, count) {
  const open = fs.open;
  let left = count;
  fs.open = (name, ...rest) => {
    if (String(name).endsWith(path.sep + file) && left > 0) {
      --left;
      const done = rest[rest.length - 1];
      process.nextTick(done, Object.assign(new Error(`EMFILE: too many open files, open '${name}'`),
                                           { code: 'EMFILE' }));
      return;
    }
    open(name, ...rest);
  };
  return () => {
    fs.open = open;
    return count - left;
  };
}

// On a slow line the page says it is loading; a server out of file
// descriptors for a moment is asked again; a file it cannot get is named,
// with what to do.
async function checkLoading(browser, base, brokenBase) {
  await browser.call('Network.enable');
  await browser.call('Network.emulateNetworkConditions',
    { offline: false, latency: 400, downloadThroughput: 64 * 1024, uploadThroughput: 64 * 1024 });
  await browser.open(`${base}/?demo=tubewarp`);
  await browser.waitFor("document.getElementById('hint').textContent === 'Loading tubewarp…'", 20000);
  await browser.waitFor('window.ringtubeFrame > 0', 60000);
  assert.ok(await browser.evaluate("document.getElementById('hint').hidden"), 'the loading hint stays');
  await browser.call('Network.emulateNetworkConditions',
    { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await browser.call('Network.disable');
  console.log('ok - a slow line shows "Loading tubewarp…" until the first frame');

  const giveBack = refuseOpens('tubewarp.wasm', 2);
  let refused;
  try {
    await browser.open(`${base}/?demo=tubewarp`);
    await browser.waitFor("window.ringtubeFrame > 0 || document.getElementById('hint').textContent.includes('could not')",
                          20000);
    assert.ok(await browser.evaluate('window.ringtubeFrame > 0'),
      `tubewarp did not start: ${await browser.evaluate("document.getElementById('hint').textContent")}`);
  } finally {
    refused = giveBack();
  }
  assert.strictEqual(refused, 2, 'the server was not short of file descriptors');
  // The 503 answers themselves are in the console.
  const unexpected = browser.errors.splice(0).filter((error) => !error.includes('503'));
  assert.deepStrictEqual(unexpected, [], 'errors in the console');
  console.log('ok - a server out of file descriptors twice (503) is asked again, and the demo starts');

  await browser.open(`${brokenBase}/?demo=tubewarp`);
  await browser.waitFor("document.getElementById('hint').textContent.includes('could not start')", 20000);
  const said = await browser.evaluate("document.getElementById('hint').textContent");
  assert.match(said, /tubewarp\.wasm could not be downloaded \(HTTP 404 Not Found\)\. Rebuild the page/);
  // The 404 itself is in the console: it is the fault shown.
  const others = browser.errors.splice(0).filter((error) => !error.includes('404'));
  assert.deepStrictEqual(others, [], 'errors in the console');
  console.log('ok - a missing file is named on the page, with what to do');
}

async function main() {
  const { server, port } = await servePage(pageDir);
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
    const base = `http://127.0.0.1:${port}`;
    await checkEnders(browser, base);
    await checkBrowserKeys(browser, base);
    await checkSwitching(browser, base);
    await checkQueries(browser, base);
    await checkLongStop(browser, base);
    await checkFpsAfterRun(browser, base);
    assert.deepStrictEqual(browser.errors, [], 'errors in the console');
    // The page without tubewarp's program.
    const broken = fs.mkdtempSync(path.join(os.tmpdir(), 'rt-broken-page-'));
    for (const file of fs.readdirSync(pageDir))
      if (file !== 'tubewarp.wasm') fs.copyFileSync(path.join(pageDir, file), path.join(broken, file));
    let brokenPort;
    const brokenServer = serve(broken, 0, (bound) => { brokenPort = bound; });
    while (!brokenPort) await sleep(10);
    try {
      await checkLoading(browser, base, `http://127.0.0.1:${brokenPort}`);
    } finally {
      brokenServer.close();
      fs.rmSync(broken, { recursive: true, force: true });
    }
    assert.deepStrictEqual(browser.errors, [], 'errors in the console');
    console.log('ok - no errors in the console');
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
