// Headless Chromium driven through the DevTools protocol on a pipe (no
// network port): open a page, evaluate in it, send input, take pictures.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const kFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--remote-debugging-pipe',
];

// extraFlags: more command-line flags (e.g. to lift the frame limit).
async function launch(extraFlags = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'rt-chromium-'));
  const child = spawn(process.env.CHROMIUM || 'chromium',
    [...kFlags, ...extraFlags, `--user-data-dir=${profile}`, 'about:blank'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  child.stderr.resume();
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  let next = 1;
  const waiting = new Map();
  let pending = Buffer.alloc(0);
  // What the page reports as an error: exceptions, console.error, failed loads.
  const errors = [];
  const noteEvent = (message) => {
    const p = message.params;
    if (message.method === 'Runtime.exceptionThrown')
      errors.push(p.exceptionDetails.exception ? p.exceptionDetails.exception.description
                                               : p.exceptionDetails.text);
    else if (message.method === 'Runtime.consoleAPICalled' && p.type === 'error')
      errors.push(p.args.map((a) => a.value !== undefined ? a.value : a.description).join(' '));
    else if (message.method === 'Log.entryAdded' && p.entry.level === 'error')
      errors.push(`${p.entry.text} ${p.entry.url || ''}`);
  };
  fromBrowser.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    let end;
    while ((end = pending.indexOf(0)) >= 0) {
      const message = JSON.parse(pending.subarray(0, end).toString());
      pending = pending.subarray(end + 1);
      if (message.method) noteEvent(message);
      const call = waiting.get(message.id);
      if (!call) continue;
      waiting.delete(message.id);
      if (message.error) call.reject(new Error(JSON.stringify(message.error)));
      else call.resolve(message.result);
    }
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const id = next++;
    waiting.set(id, { resolve, reject });
    toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  });

  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const page = (method, params) => send(method, params, sessionId);
  await page('Page.enable');
  await page('Runtime.enable');
  await page('Log.enable');

  const browser = {
    errors,
    // A DevTools call on the page, or on the browser.
    call: page,
    callBrowser: (method, params) => send(method, params),
    async open(url) {
      await page('Page.navigate', { url });
    },
    async evaluate(expression) {
      const r = await page('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
      if (r.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.exceptionDetails)}`);
      return r.result.value;
    },
    // Polls expression until it is true; throws after timeoutMs.
    async waitFor(expression, timeoutMs) {
      const until = Date.now() + timeoutMs;
      for (;;) {
        try {
          if (await browser.evaluate(expression)) return;
        } catch (error) { /* the page may be between documents */ }
        if (Date.now() > until) throw new Error(`timed out waiting for ${expression}`);
        await new Promise((resume) => setTimeout(resume, 50));
      }
    },
    async mouseMove(x, y) {
      await page('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    },
    // modifiers: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift.
    async pressKey(key, code, keyCode, modifiers = 0) {
      for (const type of ['keyDown', 'keyUp'])
        await page('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode, modifiers });
    },
    async click(x, y) {
      for (const type of ['mousePressed', 'mouseReleased'])
        await page('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
    },
    async tap(x, y) {
      await page('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
      await page('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    },
    // A window of width x height CSS pixels at ratio device pixels each;
    // mobile: a phone's touch screen.
    async setViewport(width, height, ratio = 1, mobile = false) {
      await page('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: ratio, mobile });
      await page('Emulation.setTouchEmulationEnabled', { enabled: mobile, maxTouchPoints: mobile ? 5 : 1 });
    },
    // The viewport as it is now.
    async capture(file) {
      const { data } = await page('Page.captureScreenshot', { format: 'png' });
      fs.writeFileSync(file, Buffer.from(data, 'base64'));
    },
    async screenshot(file, width, height) {
      await page('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
      const { data } = await page('Page.captureScreenshot', { format: 'png' });
      fs.writeFileSync(file, Buffer.from(data, 'base64'));
    },
    async close() {
      send('Browser.close').catch(() => {});
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
  return browser;
}

module.exports = { launch };
