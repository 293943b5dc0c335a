// The page over many runs in headless Chromium: 50 runs in a row ("Run
// again", and switching demos) download each demo's program and data once,
// and grow the renderer's memory by at most 10 MB.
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

async function oneRun(browser, button) {
  await browser.evaluate(`document.getElementById('${button}').click()`);
  await browser.waitFor("window.ringtubeReport === '' && window.ringtubeFrame > 3", 30000);
  await browser.pressKey('a', 'KeyA', 65);
  await browser.waitFor("window.ringtubeReport !== ''", 10000);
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
    const after = await rendererMB(browser);
    const growth = after.rss - before.rss;
    console.log(`renderer ${before.rss.toFixed(1)} MB -> ${after.rss.toFixed(1)} MB, ` +
                `JavaScript heap ${before.heap.toFixed(2)} MB -> ${after.heap.toFixed(2)} MB over ${kRuns} runs`);
    assert.ok(growth <= kMostGrowthMB, `the renderer grew by ${growth.toFixed(1)} MB over ${kRuns} runs`);
    console.log(`ok - ${kRuns} runs grow the renderer by ${growth.toFixed(1)} MB`);

    const downloads = await browser.evaluate(`performance.getEntriesByType('resource')
      .map((entry) => new URL(entry.name).pathname).filter((name) => /\\.(wasm|data)$/.test(name)).sort()`);
    assert.deepStrictEqual(downloads, ['/ringspin.data', '/ringspin.wasm', '/tubewarp.data', '/tubewarp.wasm'],
      'each demo\'s files downloaded once');
    console.log('ok - each demo\'s program and data downloaded once for all runs');
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
