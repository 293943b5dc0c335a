// The page over many runs in headless Chromium: 50 runs in a row ("Run
// again", and switching demos) download each demo's program and data once,
// and grow the renderer's memory by at most 10 MB. Switching demos at any
// rate (400 clicks on the two buttons, all at once, as fast as input comes,
// or every 20 ms while programs start) keeps one run's program alive at a
// time and one canvas on the stage, and the renderer's memory as it was; a
// run ended holds its program no longer.
// Usage: node page_memory_test.js PAGE_DIR
'use strict';
const assert = require('assert');
const fs = require('fs');
const { servePage } = require('./page_server.js');
const { launch } = require('../../web/chromium.js');

const [pageDir] = process.argv.slice(2);
const sleep = (ms) => new Promise((resume) => setTimeout(resume, ms));

const kRuns = 50;
const kWarmUpRuns = 5;
const kMostGrowthMB = 10;
// Over the 1200 clicks of checkSwitching: 866 programs made and let go leave
// the renderer 5 to 12 MB larger (its allocator keeps some of their pages,
// the more the busier the machine); one held run per click grew it by 67 MB.
// The count of held programs is the exact check; this bound catches a leak
// the count cannot see.
const kMostSwitchingGrowthMB = 30;

// The renderers' resident memory in MB, after a full garbage collection.
async function rendererMB(browser) {
  await browser.call('HeapProfiler.collectGarbage');
  await sleep(500);
  await browser.call('HeapProfiler.collectGarbage');
  const { processInfo } = await browser.callBrowser('SystemInfo.getProcessInfo');
  let kb = 0;
  for (const { id, type } of processInfo) {
    if (type !== 'renderer') continue;
    const status = fs.readFileSync(`/proc/${id}/status`, 'utf8');
    kb += Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
  }
  const { usedSize } = await browser.call('Runtime.getHeapUsage');
  return { rss: kb / 1024, heap: usedSize / 1048576 };
}

// The growth since before, in MB, once the renderer has let go of what it
// no longer holds: on a busy machine the memory of a program just let go can
// take seconds to return, so a growth past most is measured again, a second
// apart, a few times. Held memory stays whatever the wait.
async function settledGrowth(browser, before, most) {
  let growth = 0;
  for (let look = 0; look < 6; ++look) {
    if (look > 0) await sleep(1000);
    growth = (await rendererMB(browser)).rss - before.rss;
    if (growth <= most) break;
  }
  return growth;
}

async function oneRun(browser, button) {
  await browser.evaluate(`document.getElementById('${button}').click()`);
  await browser.waitFor("window.ringtubeReport === '' && window.ringtubeFrame > 3", 30000);
  await browser.pressKey('a', 'KeyA', 65);
  await browser.waitFor("window.ringtubeReport !== ''", 10000);
}

// Counts the demos' programs as the page makes them: how many at most had
// not ended at once, and, through weak references, how many are still held.
const countPrograms = `(() => {
  const programs = window.programs = { made: 0, running: 0, most: 0, refs: [], canvases: 0 };
  for (const name of ['ringspin_module', 'tubewarp_module']) {
    const factory = window[name];
    window[name] = (module) => {
      ++programs.made;
      programs.most = Math.max(programs.most, ++programs.running);
      programs.refs.push(new WeakRef(module));
      for (const hook of ['onExit', 'onAbort']) {
        const page = module[hook];
        module[hook] = (...args) => { --programs.running; return page(...args); };
      }
      return factory(module);
    };
  }
  const stage = document.getElementById('stage');
  new MutationObserver(() => {
    programs.canvases = Math.max(programs.canvases, stage.querySelectorAll('canvas').length);
  }).observe(stage, { childList: true });
})()`;

const kClicks = 400;
const buttonCentres = `['run-ringspin', 'run-tubewarp'].map((id) => {
  const r = document.getElementById(id).getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2];
})`;
// Ways to click the two buttons kClicks times in turn, the last on tubewarp.
const clickRates = [
  ['all at once', (browser) => browser.evaluate(`for (let i = 0; i < ${kClicks}; ++i)
    document.getElementById(i % 2 ? 'run-tubewarp' : 'run-ringspin').click()`)],
  ['as fast as input comes', async (browser) => {
    const centres = await browser.evaluate(buttonCentres);
    for (let i = 0; i < kClicks; ++i) await browser.click(...centres[i % 2]);
  }],
  ['every 20 ms', async (browser) => {
    const centres = await browser.evaluate(buttonCentres);
    for (let i = 0; i < kClicks; ++i) {
      await browser.click(...centres[i % 2]);
      await sleep(20);
    }
  }],
];

async function checkSwitching(browser, base) {
  await browser.open(`${base}/`);
  await browser.waitFor("document.readyState === 'complete'", 10000);
  await browser.evaluate(countPrograms);
  await browser.evaluate("document.getElementById('run-ringspin').click()");
  await browser.waitFor('window.ringtubeFrame > 3', 30000);
  const before = await rendererMB(browser);
  for (const [how, clicks] of clickRates) {
    await browser.evaluate('window.programs.most = window.programs.running; window.programs.canvases = 0');
    await clicks(browser);
    const look = () => browser.evaluate(`(() => {
      const p = window.programs;
      return { made: p.made, most: p.most, running: p.running, held: p.refs.filter((r) => r.deref()).length,
               mostCanvases: p.canvases, canvases: document.querySelectorAll('canvas').length };
    })()`);
    // The last click's run comes on show and runs.
    try {
      await browser.waitFor("document.getElementById('run-tubewarp').classList.contains('active') && " +
                            "window.ringtubeFrame > 30 && window.ringtubeReport === ''", 30000);
    } catch (error) {
      assert.fail(`${kClicks} clicks ${how}: the last run not on show in 30 s: ${JSON.stringify(await look())}`);
    }
    await rendererMB(browser);  // collects what is no longer held
    const seen = await look();
    const what = `${kClicks} clicks ${how}: ${JSON.stringify(seen)}`;
    assert.ok(seen.most <= 1 && seen.running === 1, `${what}: more than one program running at once`);
    assert.ok(seen.held === 1, `${what}: ${seen.held} programs still held`);
    assert.ok(seen.mostCanvases <= 2 && seen.canvases === 1, `${what}: canvases left on the stage`);
    console.log(`ok - ${kClicks} clicks ${how}: ${seen.made} programs made so far, one at a time, ` +
                'one held and one canvas once the last runs');
  }
  // Its report on show, the ended run holds its program no longer.
  await browser.pressKey('a', 'KeyA', 65);
  await browser.waitFor("window.ringtubeReport !== ''", 10000);
  const growth = await settledGrowth(browser, before, kMostSwitchingGrowthMB);
  const held = await browser.evaluate('window.programs.refs.filter((r) => r.deref()).length');
  assert.strictEqual(held, 0, 'an ended run still holds its program');
  assert.ok(growth <= kMostSwitchingGrowthMB,
            `the renderer grew by ${growth.toFixed(1)} MB over ${3 * kClicks} clicks`);
  console.log(`ok - ${3 * kClicks} clicks grow the renderer by ${growth.toFixed(1)} MB`);
}

async function main() {
  const { server, port } = await servePage(pageDir);
  const browser = await launch();
  try {
    await browser.open(`http://127.0.0.1:${port}/`);
    await browser.waitFor("document.readyState === 'complete'", 10000);
    await oneRun(browser, 'run-ringspin');
    await oneRun(browser, 'run-tubewarp');
    for (let i = 0; i < kWarmUpRuns; ++i) await oneRun(browser, 'again');
    const before = await rendererMB(browser);
    // Mostly "Run again", every tenth run the other demo.
    for (let i = 1; i <= kRuns; ++i)
      await oneRun(browser, i % 10 === 0 ? (i % 20 === 0 ? 'run-tubewarp' : 'run-ringspin') : 'again');
    const growth = await settledGrowth(browser, before, kMostGrowthMB);
    const after = await rendererMB(browser);
    console.log(`renderer ${before.rss.toFixed(1)} MB -> ${after.rss.toFixed(1)} MB, ` +
                `JavaScript heap ${before.heap.toFixed(2)} MB -> ${after.heap.toFixed(2)} MB over ${kRuns} runs`);
    assert.ok(growth <= kMostGrowthMB, `the renderer grew by ${growth.toFixed(1)} MB over ${kRuns} runs`);
    console.log(`ok - ${kRuns} runs grow the renderer by ${growth.toFixed(1)} MB`);

    const downloads = await browser.evaluate(`performance.getEntriesByType('resource')
      .map((entry) => new URL(entry.name).pathname).filter((name) => /\\.(wasm|data)$/.test(name)).sort()`);
    assert.deepStrictEqual(downloads, ['/ringspin.data', '/ringspin.wasm', '/tubewarp.data', '/tubewarp.wasm'],
      'each demo\'s files downloaded once');
    console.log('ok - each demo\'s program and data downloaded once for all runs');
    await checkSwitching(browser, `http://127.0.0.1:${port}`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
