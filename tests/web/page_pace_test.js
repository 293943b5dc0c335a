// The page's pace in headless Chromium, on displays faster than 60 Hz: a
// run presents 60 frames a second, or the rate &fps= asks for, as the
// desktop does with RINGTUBE_FPS; and the time a run spends paused, by the
// Pause button or in a hidden tab, is in neither the report's frames nor its
// time. The FPS counter, once shown, says the pace. Headless Chromium keeps
// its 60 Hz whatever its flags say, so the faster displays are played to
// the page: its requestAnimationFrame is replaced by one called at the
// display's rate, or as often as the page can take it (no frame limit,
// which ran a page at 803 frames a second).
// Usage: node page_pace_test.js PAGE_DIR
'use strict';
const assert = require('assert');
const { servePage } = require('./page_server.js');
const { launch } = require('../../web/chromium.js');

const [pageDir] = process.argv.slice(2);
const sleep = (ms) => new Promise((resume) => setTimeout(resume, ms));

// display's rate (0: no limit), query, frames a second expected, allowed difference
const paces = [
  [0, '?demo=tubewarp', 60, 3],
  [0, '?demo=ringspin', 60, 3],
  [144, '?demo=tubewarp', 60, 3],
  [120, '?demo=ringspin', 60, 3],
  [0, '?demo=tubewarp&fps=30', 30, 2],
  [0, '?demo=tubewarp&fps=100', 100, 8],
];

// Animation frames at hz a second, or without limit for 0, before the page runs.
const display = (hz) => `(() => {
  const period = ${hz} ? 1000 / ${hz} : 0;
  let next = performance.now();
  let waiting = [];
  const flush = () => {
    const now = performance.now();
    const called = waiting;
    waiting = [];
    called.forEach((callback) => callback(now));
  };
  window.requestAnimationFrame = (callback) => {
    if (waiting.push(callback) === 1) {
      next = Math.max(next + period, performance.now() - period);
      setTimeout(flush, Math.max(0, next - performance.now()));
    }
    return waiting.length;
  };
})();`;
const kMeasureMs = 3000;

// Each frame put on the canvas notes its time.
const noteFrames = `(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.frameTimes = [];
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    window.frameTimes.push(performance.now());
    return put.apply(this, args);
  };
})();`;

// The pace from the mean time between frames, leaving out stalls (more than
// 1.6 times the median): a machine busy with other work stalls the odd frame,
// and a page that keeps no pace shows in every one.
async function framesPerSecond(browser) {
  await browser.evaluate('window.frameTimes.length = 0');
  await sleep(kMeasureMs);
  const times = await browser.evaluate('window.frameTimes');
  const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
  const kept = gaps.filter((gap) => gap <= 1.6 * gaps[Math.floor(gaps.length / 2)]);
  return (1000 * kept.length) / kept.reduce((sum, gap) => sum + gap, 0);
}

const reportFps = (report) => Number(report.split('\n')[10].replace(/^ {3}FPS {4}: /, ''));

// Hides the page as a background tab would, or shows it again.
const setHidden = (hidden) => `(() => {
  if (${hidden}) Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
  else delete document.visibilityState;
  document.dispatchEvent(new Event('visibilitychange'));
})()`;

const pauses = [
  ['the Pause button', "document.getElementById('pause').click()", "document.getElementById('pause').click()"],
  ['a hidden tab', setHidden(true), setHidden(false)],
];

// One run of query on a display of hz (0: no frame limit): the display's
// animation frames a second, the frames a second the page showed, and what
// its counter said.
async function paceOn(browser, base, hz, query) {
  const { identifier } = await browser.call('Page.addScriptToEvaluateOnNewDocument', { source: display(hz) });
  await browser.open(base + '/' + query);
  await browser.waitFor('window.ringtubeFrame > 5', 30000);
  const given = await browser.evaluate(`new Promise((resolve) => {
    let count = 0;
    const t0 = performance.now();
    const tick = (now) => { if (++count === 100) resolve(100000 / (now - t0)); else requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  })`);
  const fps = await framesPerSecond(browser);
  // The counter on the page, once shown, says the pace too.
  await browser.evaluate("document.getElementById('show-fps').click()");
  await sleep(1500);
  const counter = await browser.evaluate(`(() => {
    const c = document.getElementById('fps-counter');
    return c.hidden ? 'hidden' : c.value;
  })()`);
  await browser.call('Page.removeScriptToEvaluateOnNewDocument', { identifier });
  return { given, fps, counter };
}

async function main() {
  const { server, port } = await servePage(pageDir);
  const browser = await launch();
  await browser.call('Page.addScriptToEvaluateOnNewDocument', { source: noteFrames });
  try {
    const base = `http://127.0.0.1:${port}`;
    let skipped = 0;
    for (const [hz, query, expected, slack] of paces) {
      // The played display must outrun the pace for the case to say
      // anything; on a loaded machine its timers fall behind (120 Hz has
      // given 87, no limit 125): such a case is tried again, and left out
      // after three tries, which only one case may be.
      let seen = await paceOn(browser, base, hz, query);
      for (let attempt = 1; attempt < 3 && !(seen.given > expected * 1.25); ++attempt)
        seen = await paceOn(browser, base, hz, query);
      const { given, fps, counter } = seen;
      const on = `${hz ? hz + ' Hz' : 'no frame limit'} (${given.toFixed(0)} animation frames a second)`;
      if (!(given > expected * 1.25)) {
        console.log(`# skipped - ${query} on ${on}: the display is not faster than the pace`);
        assert.ok(++skipped <= 1, `${on}: not faster than the pace, as another case before it`);
        continue;
      }
      assert.ok(Math.abs(fps - expected) <= slack, `${query} on ${on}: ${fps.toFixed(2)} frames a second`);
      const shown = Number((/^([0-9.]+) FPS$/.exec(counter) || [])[1]);
      // Over its last second, stalls of a busy machine included: never above the pace.
      assert.ok(shown > 0 && shown <= expected + 2 * slack, `${query} on ${on}: the counter says ${counter}`);
      console.log(`ok - ${query} on ${on}: ${fps.toFixed(2)} frames a second`);
    }

    for (const [how, pause, resume] of pauses) {
      await browser.open(`${base}/?demo=tubewarp`);
      await browser.waitFor('window.ringtubeFrame > 60', 30000);
      const pausedAt = await browser.evaluate(`${pause}; performance.now()`);
      await sleep(100);
      const held = await browser.evaluate('window.ringtubeFrame');
      await sleep(2000);
      assert.strictEqual(await browser.evaluate('window.ringtubeFrame'), held, `${how}: frames drawn while paused`);
      const resumedAt = await browser.evaluate(`${resume}; performance.now()`);
      await browser.waitFor(`window.ringtubeFrame > ${held + 60}`, 10000);
      await browser.pressKey('a', 'KeyA', 65);
      await browser.waitFor("window.ringtubeReport !== ''", 10000);
      // The report's time against the time between the first and the last
      // frame on the canvas, less the pause: a busy machine's stalls are in
      // both, the pause's 2 s in neither.
      const [frames, times, report] = await browser.evaluate(
        '[window.ringtubeFrame, window.frameTimes, window.ringtubeReport]');
      const fps = reportFps(report);
      const reportMs = (frames * 1000) / fps;
      const runningMs = times[times.length - 1] - times[0] - (resumedAt - pausedAt);
      assert.ok(Math.abs(reportMs - runningMs) < 250,
        `${how}: the report's ${reportMs.toFixed(0)} ms (FPS ${fps}) against ${runningMs.toFixed(0)} ms of running`);
      console.log(`ok - ${how}: the report leaves the pause out (FPS ${fps}, ${reportMs.toFixed(0)} ms of ${runningMs.toFixed(0)})`);
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
