// The browser build's speed (scripts/bench-web): the engines' frame in
// WebAssembly (under node, best path) against the desktop's scalar path,
// run in turn so that a drifting machine touches both alike; then the page
// in headless Chromium: per shown frame, the program's own work and what the
// page adds to put the frame on the canvas.
// Usage: node web_bench.js DESKTOP_BENCH_DIR WEB_BENCH_DIR PAGE_DIR
'use strict';
const { execFileSync } = require('child_process');
const path = require('path');
const { serve } = require('../web/serve.js');
const { launch } = require('../web/chromium.js');

const [desktopDir, webDir, pageDir] = process.argv.slice(2);
// BENCH_WEB_QUICK=1: one short round, to check that the benchmark works.
const quick = process.env.BENCH_WEB_QUICK === '1';
const kRounds = quick ? 1 : 9;
const kFrames = quick ? '200' : '10000';
const kPageSeconds = quick ? 1 : 5;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// On a shared machine the fastest round is the one least disturbed.
const best = (values) => Math.min(...values);

function frameTime(command, args) {
  const out = execFileSync(command, args, { encoding: 'utf8' }).trim().split(/\s+/);
  return { path: out[1], ns: Number(out[2]) };
}

function engines() {
  console.log(`Engine frame, ${kFrames} frames after a warm-up, ${kRounds} rounds in turn (best round; in turn: median of the rounds' ratios):`);
  console.log('| engine | desktop scalar | WebAssembly (path) | ratio | in turn |');
  console.log('|---|---|---|---|---|');
  for (const demo of ['ringspin', 'tubewarp']) {
    const desktop = [];
    const web = [];
    const ratios = [];
    let webPath = '';
    for (let round = 0; round < kRounds; ++round) {
      const d = frameTime(path.join(desktopDir, 'frame_time'), [demo, 'scalar', kFrames]);
      const w = frameTime(process.execPath, [path.join(webDir, 'frame_time.js'), demo, 'best', kFrames]);
      desktop.push(d.ns);
      web.push(w.ns);
      ratios.push(w.ns / d.ns);
      webPath = w.path;
    }
    const us = (ns) => (ns / 1000).toFixed(1) + ' us';
    console.log(`| ${demo} | ${us(best(desktop))} | ${us(best(web))} (${webPath}) | ` +
                `${(best(web) / best(desktop)).toFixed(2)}x | ${median(ratios).toFixed(2)}x |`);
  }
}

async function page() {
  let port;
  const server = serve(pageDir, 0, (bound) => { port = bound; });
  while (!port) await new Promise((resume) => setTimeout(resume, 10));
  const browser = await launch();
  console.log(`\nThe page in headless Chromium, ${kPageSeconds} s a demo, per shown frame:`);
  console.log('| demo | frames a second | program (engine and driver) | page (to the canvas) |');
  console.log('|---|---|---|---|');
  try {
    for (const demo of ['ringspin', 'tubewarp']) {
      await browser.open(`http://127.0.0.1:${port}/?demo=${demo}`);
      await browser.waitFor('window.ringtubeFrame > 30', 30000);
      const first = await browser.evaluate('[window.ringtubeFrame, performance.now()]');
      await new Promise((resume) => setTimeout(resume, kPageSeconds * 1000));
      const [frames, now, work, present] = await browser.evaluate(
        '[ringtubeFrame, performance.now(), ringtubeWorkMs, ringtubePresentMs]');
      const fps = ((frames - first[0]) * 1000) / (now - first[1]);
      console.log(`| ${demo} | ${fps.toFixed(1)} | ${work.toFixed(3)} ms | ${present.toFixed(3)} ms |`);
    }
  } finally {
    await browser.close();
    server.close();
  }
}

engines();
page().catch((error) => { console.error(error); process.exit(1); });
