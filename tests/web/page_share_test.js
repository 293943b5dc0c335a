// The page's Screenshot and Record in headless Chromium, against the
// desktop's recorder: a screenshot of frame N, at the demo's own size and at
// the scale shown, run on or ended, from the served page and the single
// file, decodes to the pixels `ringtube-record DEMO --frames N` writes at
// that scale (ringspin at 32 bits, the page's depth; tubewarp at 16); an
// animated PNG recorded on the page holds exactly the frames the recorder
// writes for the same numbers, looping at the run's pace; a WebM recording
// is a clip ffprobe reads. Keys: Space pauses and resumes, S takes a
// screenshot and F toggles full screen, without ending the run; another key
// ends it. Each PNG is read by Python's zlib (tests/support/png_frames.py),
// not by the browser that wrote it.
// Usage: node page_share_test.js PAGE_DIR RECORDER PNG_FRAMES_PY
'use strict';
const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { servePage } = require('./page_server.js');
const { launch } = require('../../web/chromium.js');

const [pageDir, recorder, framesPy] = process.argv.slice(2);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rt-share-'));
const downloads = path.join(scratch, 'downloads');
fs.mkdirSync(downloads);
const sleep = (ms) => new Promise((resume) => setTimeout(resume, ms));

// The frames of a PNG or animated PNG as RGB at its size, as Python reads them.
function pngFrames(file) {
  return execFileSync('python3', [framesPy, 'frames', file, '1'], { maxBuffer: 1 << 30 });
}
function pngInfo(file) {
  return execFileSync('python3', [framesPy, 'info', file]).toString().trim();
}

// What the desktop's recorder writes for frames first to last at scale n.
function recorded(demo, first, last, n, suffix) {
  const out = path.join(scratch, `${demo}-${first}-${last}-x${n}${suffix}.png`);
  execFileSync(recorder, [demo, '--frames', `${first}-${last}`, '--scale', String(n), out],
    { env: { ...process.env, DISPLAY: '' } });
  return out;
}

// The file the page saved last, once the download is complete.
async function saved(browser, before) {
  await browser.waitFor(`window.ringtubeSaved && window.ringtubeSaved.count > ${before}`, 60000);
  const { name, bytes } = await browser.evaluate('window.ringtubeSaved');
  const file = path.join(downloads, name);
  for (let i = 0; i < 600 && !(fs.existsSync(file) && fs.statSync(file).size === bytes); ++i) await sleep(50);
  assert.ok(fs.existsSync(file), `${name} was not downloaded`);
  return { name, file };
}

// The number of files the page has saved.
async function lastSaved(browser) {
  return browser.evaluate('window.ringtubeSaved ? window.ringtubeSaved.count : 0');
}

async function choose(browser, id, value) {
  await browser.evaluate(`(() => { const s = document.getElementById('${id}'); s.value = '${value}';
    s.dispatchEvent(new Event('change')); })()`);
}

async function click(browser, id) {
  const [x, y] = await browser.evaluate(`(() => {
    const r = document.getElementById('${id}').getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  })()`);
  await browser.click(x, y);
}

// A screenshot of the frame on show, at the size chosen, held against the
// recorder's picture of that frame.
async function checkScreenshot(browser, label, demo, size) {
  await choose(browser, 'shot-size', size);
  const before = await lastSaved(browser);
  await click(browser, 'screenshot');
  const { name, file } = await saved(browser, before);
  const frame = await browser.evaluate('window.ringtubeFrame');
  const n = size === 'own' ? 1 : await browser.evaluate('window.ringtubeScale');
  assert.strictEqual(name, `${demo}-${frame}${n > 1 ? `-x${n}` : ''}.png`, `${label}: the file's name`);
  const want = recorded(demo, frame, frame, n, '');
  assert.ok(pngFrames(file).equals(pngFrames(want)),
    `${label}: ${name} is not the picture of \`ringtube-record ${demo} --frames ${frame} --scale ${n}\``);
  console.log(`ok - ${label}: ${name} is what ringtube-record writes for frame ${frame} at scale ${n}`);
  return frame;
}

async function main() {
  const { server, port } = await servePage(pageDir);
  const browser = await launch();
  await browser.callBrowser('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const served = `http://127.0.0.1:${port}/`;
  const single = `file://${path.resolve(pageDir, 'ringtube.html')}`;
  try {
    await browser.setViewport(1366, 768, 1, false);
    // A run that ended on its frame N: its last frame, both sizes.
    for (const [base, page] of [[served, 'index.html'], [single, 'ringtube.html']]) {
      for (const [demo, frame] of [['ringspin', 105], ['tubewarp', 629]]) {
        await browser.open(`${base}?demo=${demo}&frames=${frame}`);
        await browser.waitFor(`window.ringtubeFrame === ${frame} && !!window.ringtubeReport`, 120000);
        for (const size of ['own', 'shown'])
          await checkScreenshot(browser, `${page} ${demo} ended, ${size} size`, demo, size);
      }
    }

    // A run going on: Space pauses it, S takes a screenshot of the frame on
    // show, F goes full screen and back, Space resumes, another key ends it.
    await browser.open(`${served}?demo=tubewarp`);
    await browser.waitFor('window.ringtubeFrame > 30', 30000);
    await browser.pressKey(' ', 'Space', 32);
    await sleep(300);
    const paused = await browser.evaluate('window.ringtubeFrame');
    await sleep(500);
    assert.strictEqual(await browser.evaluate('window.ringtubeFrame'), paused, 'Space does not pause the run');
    await choose(browser, 'shot-size', 'own');
    const before = await lastSaved(browser);
    await browser.pressKey('s', 'KeyS', 83);
    const { file } = await saved(browser, before);
    assert.ok(pngFrames(file).equals(pngFrames(recorded('tubewarp', paused, paused, 1, '-key'))),
      `S: the screenshot is not frame ${paused}`);
    await browser.pressKey('f', 'KeyF', 70);
    await browser.waitFor("document.fullscreenElement === document.getElementById('stage')", 5000);
    await browser.pressKey('f', 'KeyF', 70);
    await browser.waitFor('document.fullscreenElement === null', 5000);
    assert.strictEqual(await browser.evaluate('window.ringtubeReport'), '', 'S or F ended the run');
    await browser.pressKey(' ', 'Space', 32);
    await browser.waitFor(`window.ringtubeFrame > ${paused + 10}`, 10000);
    await browser.pressKey('x', 'KeyX', 88);
    await browser.waitFor('!!window.ringtubeReport', 10000);
    const hint = fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8');
    assert.match(hint.replace(/\s+/g, ' '), /Space pauses, F shows it full screen, S takes a screenshot;/);
    console.log(`ok - Space pauses (frame ${paused}) and resumes, S takes a screenshot, F toggles full screen, x ends the run`);

    // Record: 2 s at 30 frames a second, as an animated PNG at the scale
    // shown, and as WebM.
    for (const [base, page] of [[served, 'index.html'], [single, 'ringtube.html']]) {
      await browser.open(`${base}?demo=ringspin&fps=30`);
      await browser.waitFor('window.ringtubeFrame > 5', 30000);
      await choose(browser, 'shot-size', 'shown');
      await choose(browser, 'record-as', 'apng');
      await choose(browser, 'record-for', '3');
      const n = await browser.evaluate('window.ringtubeScale');
      const was = await lastSaved(browser);
      await click(browser, 'record');
      const { name, file: clip } = await saved(browser, was);
      const [, first, last] = /^ringspin-([0-9]+)-([0-9]+)(-x[0-9]+)?\.png$/.exec(name) || [];
      assert.ok(first, `${page}: the clip's name ${name}`);
      assert.strictEqual(Number(last) - Number(first) + 1, 90, `${page}: ${name} is not 3 s at 30 frames a second`);
      assert.strictEqual(pngInfo(clip).split(' ').slice(2).join(' '), '90 0 1/30', `${page}: ${name} as a clip`);
      const want = recorded('ringspin', first, last, n, '-clip');
      assert.ok(pngFrames(clip).equals(pngFrames(want)),
        `${page}: ${name} does not hold the frames of \`ringtube-record ringspin --frames ${first}-${last} --scale ${n}\``);
      console.log(`ok - ${page}: the animated PNG ${name} holds frames ${first} to ${last} exactly, looping at 1/30 s`);
    }
    await choose(browser, 'record-as', 'webm');
    await choose(browser, 'record-for', '0');
    const was = await lastSaved(browser);
    await click(browser, 'record');
    await sleep(1500);
    await click(browser, 'record');
    const { name: webm, file: clip } = await saved(browser, was);
    const probe = execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0', '-show_entries',
      'stream=codec_name,width,height,nb_read_frames', '-of', 'csv=p=0', clip]).toString().trim().split(',');
    const n = await browser.evaluate('window.ringtubeScale');
    assert.ok(/^vp[89]$/.test(probe[0]) && Number(probe[1]) === 320 * n && Number(probe[2]) === 200 * n &&
              Number(probe[3]) > 10, `${webm}: ffprobe reads ${probe.join(',')}`);
    assert.match(await browser.evaluate("document.getElementById('notice').textContent"), /may change colours/);
    console.log(`ok - the WebM recording ${webm} until stopped: ${probe.join(', ')}, said to be maybe lossy`);
    if (browser.errors.length) throw new Error(`errors on the page: ${browser.errors.join('; ')}`);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(`FAILED - ${error.message}`); process.exit(1); });
