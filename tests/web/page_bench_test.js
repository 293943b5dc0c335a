// Fixed-length runs and the benchmark of the page in headless Chromium: a
// run of &frames=N ends after frame N with the checksum line of the desktop
// build's run of N frames; Benchmark runs a demo unpaced five times for
// 20000 frames while the page stays responsive, and shows the figures, the
// checksum the desktop ends on (the expected one), the engine path and the
// browser; a key ends a benchmark with no figures; the checksums the page
// expects are those of docs/benchmark.md.
// Usage: node page_bench_test.js PAGE_DIR BIN_DIR COMPAT_DIR DOCS_DIR
'use strict';
const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { servePage } = require('./page_server.js');
const { launch } = require('../../web/chromium.js');

const [pageDir, binDir, compatDir, docsDir] = process.argv.slice(2);

// The checksum line of the desktop build's run of frames frames, on the
// dummy driver of the compatibility layer, which gives ringspin the 32 bits
// the page draws at.
function desktopCheck(demo, frames) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rt-bench-page-'));
  try {
    const env = { ...process.env, SDL_VIDEODRIVER: 'dummy', LD_LIBRARY_PATH: compatDir,
                  RINGTUBE_FRAMES: String(frames), RINGTUBE_CHECKSUM: '1' };
    delete env.DISPLAY;
    const out = execFileSync(path.join(binDir, demo), [], { env, cwd: dir, encoding: 'utf8' });
    const line = out.split('\n').find((l) => l.startsWith('Check  : '));
    assert.ok(line, `${demo}, ${frames} frames on the desktop: no checksum line in\n${out}`);
    return line;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function checkFixedRuns(browser, base) {
  for (const [demo, frames] of [['ringspin', 1], ['ringspin', 61], ['ringspin', 1000], ['tubewarp', 1],
                                ['tubewarp', 100], ['tubewarp', 2500]]) {
    await browser.open(`${base}/?demo=${demo}&frames=${frames}`);
    await browser.waitFor("(window.ringtubeReport || '') !== ''", 120000);
    const lines = (await browser.evaluate('window.ringtubeReport')).split('\n');
    assert.strictEqual(lines.length, 12, `${demo}&frames=${frames}: the report and its checksum:\n${lines.join('\n')}`);
    assert.strictEqual(await browser.evaluate('window.ringtubeFrame'), frames, `${demo}: the last frame shown`);
    assert.strictEqual(lines[11], desktopCheck(demo, frames), `${demo}, ${frames} frames: the page's checksum`);
    console.log(`ok - ${demo}&frames=${frames} ends on frame ${frames} with the desktop's ${lines[11]}`);
  }
  // The older name means the same; the address then says frames.
  await browser.open(`${base}/?demo=tubewarp&stop=100`);
  await browser.waitFor("(window.ringtubeReport || '') !== ''", 120000);
  assert.strictEqual((await browser.evaluate('window.ringtubeReport')).split('\n')[11], desktopCheck('tubewarp', 100));
  assert.strictEqual(await browser.evaluate('location.search'), '?demo=tubewarp&frames=100');
  console.log('ok - &stop=100 is &frames=100');
}

// Gaps between timer callbacks while the benchmark runs: the page must not
// be blocked by its frames.
const watchGaps = `(() => {
  window.longestGap = 0;
  let last = performance.now();
  window.gapTimer = setInterval(() => {
    const now = performance.now();
    window.longestGap = Math.max(window.longestGap, now - last);
    last = now;
  }, 5);
})()`;

async function checkBenchmark(browser, base, demo) {
  await browser.open(`${base}/?demo=${demo}`);
  await browser.waitFor('window.ringtubeFrame > 5', 30000);
  await browser.evaluate(watchGaps);
  await browser.evaluate("document.getElementById('benchmark').click()");
  await browser.waitFor("!document.getElementById('bench-status').hidden", 10000);
  await browser.waitFor('window.ringtubeBench !== null', 600000);
  const gap = await browser.evaluate('clearInterval(window.gapTimer), window.longestGap');
  const b = await browser.evaluate('window.ringtubeBench');
  const report = await browser.evaluate('window.ringtubeReport');
  const what = `${demo}: ${JSON.stringify(b)}\n${report}`;
  assert.ok(gap < 250, `${what}: the page was blocked for ${gap} ms`);
  assert.strictEqual(b.demo, demo, what);
  assert.strictEqual(b.frames, 20000, what);
  assert.strictEqual(b.runs.length, 5, what);
  const sorted = [...b.runs].sort((x, y) => x - y);
  assert.strictEqual(b.median, sorted[2], what);
  assert.strictEqual(b.least, sorted[0], what);
  assert.strictEqual(b.most, sorted[4], what);
  assert.ok(Math.abs(b.spread - (b.most - b.least) / b.median * 100) < 1e-9, what);
  assert.strictEqual(`Check  : ${b.checksum}`, desktopCheck(demo, 20000), `${what}: the desktop's checksum`);
  assert.strictEqual(b.expected, b.checksum, what);
  assert.strictEqual(b.ok, true, what);
  assert.ok(['scalar', 'sse2'].includes(b.path), what);
  assert.ok(/Chrome [0-9]/.test(b.browser), what);
  const lines = report.split('\n');
  assert.strictEqual(lines[0], `Benchmark: ${demo}, 5 runs of 20000 frames`, what);
  for (const label of ['   FPS    : ', '   Least  : ', '   Spread : ', '   Runs   : ', '   Check  : ',
                       '   Path   : ', '   Browser: '])
    assert.ok(lines.some((l) => l.startsWith(label)), `${what}: no ${label.trim()}`);
  assert.ok(lines.includes(`   Check  : ${b.checksum}, the expected one`), what);
  // Each line fits the picture's width, as the report's do.
  assert.ok(lines.every((l) => l.length <= 54), `${what}: a line too long for the picture`);
  assert.ok(await browser.evaluate("!document.getElementById('result').hidden"), `${what}: not on show`);
  assert.ok(await browser.evaluate("document.getElementById('bench-status').hidden"), what);
  console.log(`ok - the benchmark of ${demo}: ${b.median} FPS, spread ${b.spread.toFixed(1)} %, ` +
              `checksum ${b.checksum} as on the desktop; the page never blocked for more than ${gap.toFixed(0)} ms`);
}

async function checkEndedBenchmark(browser, base) {
  await browser.open(`${base}/?demo=ringspin`);
  await browser.waitFor('window.ringtubeFrame > 5', 30000);
  await browser.evaluate("document.getElementById('benchmark').click()");
  await new Promise((resume) => setTimeout(resume, 300));
  await browser.pressKey('a', 'KeyA', 65);
  await browser.waitFor("(window.ringtubeReport || '').includes('no figures')", 60000);
  assert.strictEqual(await browser.evaluate('window.ringtubeBench'), null);
  console.log('ok - a key ends a benchmark, with no figures');
}

// The page's expected checksums are those listed in docs/benchmark.md for
// the depths it draws at.
async function checkExpected(browser, base) {
  await browser.open(`${base}/`);
  await browser.waitFor("document.readyState === 'complete'", 10000);
  const page = await browser.evaluate('kExpectedChecksums');
  const docs = fs.readFileSync(path.join(docsDir, 'benchmark.md'), 'utf8');
  const listed = { ringspin: {}, tubewarp: {} };
  for (const [, demo, bits, frames, crc] of docs.matchAll(/^\| (ringspin|tubewarp) \| (16|32) \| ([0-9]+) \| ([0-9a-f]{8}) \|$/gm))
    if (demo === 'tubewarp' || bits === '32') listed[demo][frames] = crc;
  assert.deepStrictEqual(page, listed);
  console.log('ok - the page expects the checksums of docs/benchmark.md');
}

async function main() {
  const { server, port } = await servePage(pageDir);
  const browser = await launch();
  const base = `http://127.0.0.1:${port}`;
  try {
    await browser.setViewport(1366, 768, 1, false);
    await checkExpected(browser, base);
    await checkFixedRuns(browser, base);
    await checkBenchmark(browser, base, 'tubewarp');
    await checkBenchmark(browser, base, 'ringspin');
    await checkEndedBenchmark(browser, base);
    assert.deepStrictEqual(browser.errors, [], 'the page reported errors');
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
