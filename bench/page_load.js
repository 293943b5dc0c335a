// Benchmark of the page's loading (not a test): what a first visit to each
// demo downloads, gzipped as web/serve.js sends it, and the time from the
// start of the navigation to the first frame on the canvas (served, with
// the browser's cache off, and the single file from disk), median of five.
// Usage: node page_load.js PAGE_DIR. Prints two Markdown tables.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('../web/serve.js');
const { launch } = require('../web/chromium.js');

const [pageDir] = process.argv.slice(2);
const kRounds = 5;

const firstFrame = `(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    if (!window.firstFrameMs) window.firstFrameMs = performance.now();
    return put.apply(this, args);
  };
})();`;

async function main() {
  let port;
  const server = serve(pageDir, 0, (bound) => { port = bound; });
  while (!port) await new Promise((resume) => setTimeout(resume, 10));
  const browser = await launch();
  await browser.call('Page.addScriptToEvaluateOnNewDocument', { source: firstFrame });
  await browser.call('Network.enable');
  const sizes = new Map();
  await browser.call('Network.setCacheDisabled', { cacheDisabled: true });
  const rows = [];
  try {
    for (const demo of ['ringspin', 'tubewarp']) {
      for (const [how, url] of [['served', `http://127.0.0.1:${port}/?demo=${demo}`],
                                ['single file, from disk', `file://${path.resolve(pageDir, 'ringtube.html')}?demo=${demo}`]]) {
        const times = [];
        for (let i = 0; i < kRounds; ++i) {
          await browser.open(url);
          await browser.waitFor('window.firstFrameMs > 0', 60000);
          times.push(await browser.evaluate('window.firstFrameMs'));
          if (how === 'served' && i === 0) {
            const files = await browser.evaluate(`performance.getEntriesByType('resource')
              .map((e) => new URL(e.name).pathname.slice(1)).concat(['index.html'])`);
            sizes.set(demo, files.filter((f) => !f.startsWith('data:')));
          }
        }
        times.sort((a, b) => a - b);
        rows.push(`| \`${demo}\` | ${how} | ${times[kRounds >> 1].toFixed(0)} ms |`);
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log('| first visit to | files | bytes | gzipped |\n|---|---|---|---|');
  for (const [demo, files] of sizes) {
    let bytes = 0;
    let zipped = 0;
    for (const file of new Set(files)) {
      const body = fs.readFileSync(path.join(pageDir, file));
      bytes += body.length;
      zipped += file.endsWith('.png') ? body.length : zlib.gzipSync(body, { level: 9 }).length;
    }
    console.log(`| \`?demo=${demo}\` | ${new Set(files).size} | ${bytes} | ${zipped} |`);
  }
  const single = fs.readFileSync(path.join(pageDir, 'ringtube.html'));
  console.log(`| \`ringtube.html\` | 1 | ${single.length} | ${zlib.gzipSync(single, { level: 9 }).length} |`);
  console.log('\n| demo | page | first frame |\n|---|---|---|');
  rows.forEach((row) => console.log(row));
}

main().catch((error) => { console.error(error); process.exit(1); });
