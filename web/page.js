// The page: runs one demo at a time on a fresh canvas, at the largest whole
// number of device pixels per demo pixel that fits the window, at 60 frames
// a second (or &fps=N), and shows its run report over the picture when a
// key, a tap or End run ends it.
// ?demo=ringspin|tubewarp starts that demo at once; &frames=N (or &stop=N,
// its older name) ends the run after frame N, with frame N on the canvas and
// its checksum under the report, as RINGTUBE_FRAMES and RINGTUBE_CHECKSUM do
// on the desktop (N up to kMostStop, the frames before drawn unshown with
// their count said); &fps=N sets the pace. Benchmark runs the chosen demo
// unpaced for kBenchFrames frames kBenchRuns times and shows their figures.
// The global ringtubeFrame holds the number of the last frame put on the
// canvas, ringtubeReport the last run's report (or the benchmark's figures),
// ringtubeBench the last benchmark's figures, ringtubeScale the device
// pixels per demo pixel, ringtubeFed the bytes of the raw file the last run
// was given, ringtubeSaved the name, size and number of the last screenshot
// or clip saved. Screenshot (or S) and Record save the engine's own frames as PNG,
// animated PNG or WebM; Space pauses and F toggles full screen.
'use strict';

// factory: the name of the function that ringspin.js or tubewarp.js defines;
// texture: which raw file the visitor's own picture becomes (see convert).
const demos = {
  ringspin: { factory: 'ringspin_module', width: 320, height: 200, files: null, texture: 0 },
  tubewarp: { factory: 'tubewarp_module', width: 256, height: 257, files: null, texture: 1 },
};
const kDefaultFps = 60;
const kMostFps = 1000;
// Frames drawn unshown on the way to a stop take 40 to 60 µs each on a Zen 5
// processor: the last stop is a wait of 4 to 6 s there, and of half a minute
// on one six times slower.
const kMostStop = 100000;
// A server short of file descriptors answers 503 and says when to ask again.
const kMostTries = 4;
const kMostRetrySeconds = 5;
// The benchmark: ringtube-bench's default runs, and the checksums its runs
// end on with the default data files (docs/benchmark.md: ringspin runs at
// 32 bits here).
const kBenchFrames = 20000;
const kBenchRuns = 5;
// A first run that is not counted: the browser compiles the engine's hot
// code anew during it (a counted first run came out 40 % slower than the
// others), and so on the later runs.
const kWarmUpFrames = 2000;
const kExpectedChecksums = {
  ringspin: { 1: '62abf678', 100: 'cbd3e466', 1000: '722479d2', 10000: '6d1db027', 20000: '4c3878fe',
              100000: 'afd92d34' },
  tubewarp: { 1: '02c2f35c', 100: '7eb18f71', 1000: 'c59321f3', 10000: '1c41a6b5', 20000: '6385e558',
              100000: 'e02e470e' },
};
// A display frame this close to a frame's due time presents it: rAF times
// jitter by less, a 120 Hz display's frames are 8 ms apart.
const kEarlyMs = 2;

const bar = document.getElementById('bar');
const stage = document.getElementById('stage');
const hint = document.getElementById('hint');
const notice = document.getElementById('notice');
const result = document.getElementById('result');
const reportText = document.getElementById('report');
const endButton = document.getElementById('end');
const pauseButton = document.getElementById('pause');
const fpsChoice = document.getElementById('show-fps');
const fpsCounter = document.getElementById('fps-counter');
const fullButton = document.getElementById('fullscreen');
const benchStatus = document.getElementById('bench-status');

let current = null;  // the run asked for last: see start()
let shown = null;  // the run whose canvas is on the stage
// The run whose program is loaded and has not ended: one at a time, so the
// next waits until it has.
let live = null;
let stopFrame = 0;
let pace = kDefaultFps;

window.ringtubeFrame = 0;
window.ringtubeReport = '';
window.ringtubeBench = null;
window.ringtubeScale = 0;

const isDemo = (name) => Object.prototype.hasOwnProperty.call(demos, name);

// A query value as a whole number from low to high, or null.
function wholeNumber(text, low, high) {
  if (!/^[0-9]{1,10}$/.test(text)) return null;
  const value = Number(text);
  return value >= low && value <= high ? value : null;
}

// --- Fitting the picture ---------------------------------------------------

// Device pixels per demo pixel: the largest whole number at which the
// picture fits beside everything above it, at least 1.
function deviceScale(demo) {
  const ratio = window.devicePixelRatio || 1;
  const full = document.fullscreenElement === stage;
  const margin = full ? 0 : 2 * parseFloat(getComputedStyle(stage).marginLeft);
  const top = full ? 0 : bar.getBoundingClientRect().bottom + window.scrollY;
  // The window less its scroll bars: the page below the picture may scroll.
  const view = document.documentElement;
  const wide = (view.clientWidth - margin) * ratio;
  const high = (view.clientHeight - top) * ratio;
  // The small allowance keeps 1366 / 1.25 from losing a pixel to rounding.
  const fits = Math.floor(Math.min(wide / demo.width, high / demo.height) + 1e-6);
  return Math.max(1, fits);
}

function fit(run) {
  if (!run) return;
  const demo = demos[run.name];
  const scale = deviceScale(demo);
  const ratio = window.devicePixelRatio || 1;
  const canvas = run.canvas;
  canvas.style.width = demo.width * scale / ratio + 'px';
  canvas.style.height = demo.height * scale / ratio + 'px';
  stage.style.setProperty('--picture-width', canvas.style.width);
  // Demo pixels start on device pixel edges, so each is equally wide.
  canvas.style.transform = '';
  const box = canvas.getBoundingClientRect();
  const dx = (Math.round(box.left * ratio) - box.left * ratio) / ratio;
  const dy = (Math.round(box.top * ratio) - box.top * ratio) / ratio;
  if (dx || dy) canvas.style.transform = `translate(${dx}px, ${dy}px)`;
  if (run === shown) window.ringtubeScale = scale;
}

// --- Downloads -------------------------------------------------------------

// A file of the page: embedded in the single-file page, else fetched once.
async function pageFile(name) {
  const embedded = document.getElementById('file-' + name);
  if (embedded) {
    const text = atob(embedded.textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes.buffer;
  }
  // A page opened from disk may not read its own files.
  if (window.location.protocol === 'file:')
    throw new Error(`the browser does not let a page opened from disk read ${name}. Open ringtube.html, ` +
                    'the single-file page, instead, or serve this directory with scripts/serve-web.');
  let response;
  for (let tries = 1; ; ++tries) {
    try {
      response = await fetch(name);
    } catch (error) {
      throw new Error(`${name} could not be downloaded (${error.message}). Check the connection and reload the page.`);
    }
    if (response.status !== 503 || tries === kMostTries) break;
    const seconds = Math.min(Number(response.headers.get('Retry-After')) || 1, kMostRetrySeconds);
    await new Promise((resume) => setTimeout(resume, seconds * 1000));
  }
  if (!response.ok)
    throw new Error(`${name} could not be downloaded (HTTP ${response.status} ${response.statusText}). ` +
                    (response.status === 404 ? 'Rebuild the page with scripts/build-web and reload.'
                                             : 'Reload the page.'));
  return response.arrayBuffer();
}

// The program and data of a demo, downloaded once for all its runs.
function demoFiles(name) {
  const demo = demos[name];
  if (!demo.files) {
    demo.files = Promise.all([pageFile(name + '.wasm'), pageFile(name + '.data')])
      .then(([wasm, data]) => ({ wasm, data }));
    demo.files.catch(() => { demo.files = null; });  // the next try downloads again
  }
  return demo.files;
}

// --- The visitor's own picture ------------------------------------------------

// { name, width, height, rgba } of the picture chosen, and its raw files.
let ownPicture = null;
const ownData = {};
let converter = null;

function converterModule() {
  if (!converter) {
    converter = pageFile('picture_convert.wasm')
      .then((wasm) => window.picture_convert_module({ wasmBinary: wasm }));
    converter.catch(() => { converter = null; });
  }
  return converter;
}

// The picture as the browser decodes it, untouched by colour management.
async function decodePicture(file) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  } catch (error) {
    throw new Error(`cannot read picture '${file.name}': not a picture this browser can decode`);
  }
  const tool = await converterModule();
  const refused = tool.UTF8ToString(tool._picture_size_refused(bitmap.width, bitmap.height));
  if (refused) {
    bitmap.close();
    throw new Error(`cannot read picture '${file.name}': ${refused}`);
  }
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  bitmap.close();
  return { name: file.name, width: canvas.width, height: canvas.height, rgba };
}

// The raw file a demo reads, made from the own picture by the converter's code.
async function convert(picture, name) {
  const tool = await converterModule();
  const kMostRawBytes = 320 * 100 * 2;  // image.raw, the larger of the two
  const input = tool._malloc(picture.rgba.length);
  const output = tool._malloc(kMostRawBytes);
  try {
    tool.HEAPU8.set(picture.rgba, input);
    const made = tool._convert_picture_rgba(input, picture.width, picture.height, demos[name].texture, output);
    if (made <= 0 || made > kMostRawBytes) throw new Error(`cannot convert picture '${picture.name}'`);
    return tool.HEAPU8.slice(output, output + made).buffer;
  } finally {
    tool._free(input);
    tool._free(output);
  }
}

function ownDataFor(name) {
  if (!ownPicture) return Promise.resolve(null);
  if (!ownData[name]) ownData[name] = convert(ownPicture, name);
  return ownData[name];
}

async function takePicture(file) {
  try {
    ownPicture = await decodePicture(file);
  } catch (error) {
    notice.hidden = false;
    notice.textContent = error.message;
    return;
  }
  for (const name in ownData) delete ownData[name];
  notice.hidden = false;
  notice.textContent = `Your picture ${ownPicture.name} (${ownPicture.width} x ${ownPicture.height}) ` +
                       "is ringspin's background and tubewarp's texture.";
  document.getElementById('default-picture').hidden = false;
  start(current ? current.name : 'ringspin');
}

// --- Pace and pause --------------------------------------------------------

// The paused milliseconds of a run so far: its clock leaves them out.
function pausedMs(run) {
  return run.pausedTotal + (run.pausedAt === null ? 0 : performance.now() - run.pausedAt);
}

function setPaused(run, paused) {
  if (!run || run.done || (run.pausedAt !== null) === paused) return;
  if (paused) {
    run.pausedAt = performance.now();
  } else {
    run.pausedTotal += performance.now() - run.pausedAt;
    run.pausedAt = null;
    const waiting = run.onResume;
    run.onResume = null;
    if (waiting) requestAnimationFrame(waiting);
  }
  if (run === current) pauseButton.textContent = paused ? 'Resume' : 'Pause';
}

// A turn for the page between two tasks of a run that does not wait for the
// display: a message to ourselves, which no timer clamps or display paces.
const turnChannel = new MessageChannel();
const turnsWaiting = [];
turnChannel.port1.onmessage = () => turnsWaiting.shift()();
function pageTurn() {
  return new Promise((resume) => {
    turnsWaiting.push(resume);
    turnChannel.port2.postMessage(0);
  });
}

// Resolves when the run's next frame is due: at the run's pace, on a display
// frame, never while paused. Unpaced waits only give the page a turn.
function nextFrame(run, paced) {
  const interval = 1000 / run.fps;
  return new Promise((resume) => {
    const tick = (now) => {
      if (run.pausedAt !== null) {
        run.onResume = tick;
        return;
      }
      if (!paced) {
        resume();
        return;
      }
      if (run.due !== null && now < run.due - kEarlyMs) {
        requestAnimationFrame(tick);
        return;
      }
      // Behind by more than a frame (a slow frame, a pause): start anew.
      run.due = run.due === null || now - run.due > interval ? now + interval : run.due + interval;
      resume();
    };
    if (paced) requestAnimationFrame(tick);
    else pageTurn().then(() => tick(performance.now()));
  });
}

// --- The benchmark -----------------------------------------------------------

// The browser by name and version, from what it says of itself.
function browserName() {
  const agent = navigator.userAgent;
  const known = [['Firefox', 'Firefox'], ['Edg', 'Edge'], ['OPR', 'Opera'], ['HeadlessChrome', 'Headless Chrome'],
                 ['Chrome', 'Chrome'], ['Version', 'Safari']];
  for (const [token, name] of known) {
    const found = agent.match(new RegExp(`${token}/([0-9.]+)`));
    if (found) return `${name} ${found[1]}`;
  }
  return agent;
}

// The value of a line the run printed after "Label  : ", or null.
function lineValue(lines, label) {
  const line = lines.find((l) => l.startsWith(label));
  return line === undefined ? null : line.slice(label.length);
}

// Takes a benchmark run's report; returns whether another run is due.
function benchStep(bench, lines) {
  if (bench.warmingUp) {
    bench.warmingUp = false;
    return true;
  }
  const fps = Number(lineValue(lines, '   FPS    : '));
  const checksum = lineValue(lines, 'Check  : ');
  const n = bench.fps.length + 1;
  if (!(fps > 0) || !Number.isFinite(fps) || checksum === null) {
    bench.failure = `run ${n} of ${bench.runs} went wrong: ${lines.join(' / ')}`;
    return false;
  }
  if (bench.checksum !== null && checksum !== bench.checksum) {
    bench.failure = `run ${n} of ${bench.runs} ended on another picture than run 1 (checksum ${checksum}, not ${bench.checksum})`;
    return false;
  }
  bench.fps.push(fps);
  bench.checksum = checksum;
  bench.path = lineValue(lines, 'Path   : ');
  return bench.fps.length < bench.runs;
}

// The benchmark's figures, as ringtube-bench gives them, and its lines.
function benchLines(bench) {
  const sorted = [...bench.fps].sort((a, b) => a - b);
  const n = sorted.length;
  const median = n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  const expected = bench.own ? null : kExpectedChecksums[bench.name][bench.frames] || null;
  const right = expected === null || bench.checksum === expected;
  const figures = {
    demo: bench.name, frames: bench.frames, runs: bench.fps, median, least: sorted[0], most: sorted[n - 1],
    spread: n ? (sorted[n - 1] - sorted[0]) / median * 100 : 0, checksum: bench.checksum, expected,
    path: bench.path, browser: browserName(), ok: !bench.failure && n === bench.runs && right,
    failure: bench.failure || (right ? null : 'the last frame is not the right picture'),
  };
  window.ringtubeBench = figures;
  // Each line fits the picture's width, as the report's do.
  const title = `Benchmark: ${bench.name}, ${bench.runs} runs of ${bench.frames} frames`;
  if (bench.failure) return [title, `FAILED: ${bench.failure}`];
  const said = bench.own ? 'your own picture: none expected'
    : expected === null ? `none known for ${bench.frames} frames`
    : right ? 'the expected one' : `WRONG: expected ${expected}`;
  return [
    title,
    ...(right ? [] : ['FAILED: the last frame is not the right picture,', 'so its frame rates are no figure.']),
    `   FPS    : ${median.toFixed(1)}, the median`,
    `   Least  : ${figures.least.toFixed(1)}, most ${figures.most.toFixed(1)}`,
    `   Spread : ${figures.spread.toFixed(1)} %`,
    `   Runs   : ${bench.fps.map((v) => v.toFixed(0)).join(', ')}`,
    `   Check  : ${bench.checksum}, ${said}`,
    `   Path   : ${bench.path} (WebAssembly)`,
    `   Browser: ${figures.browser}`,
  ];
}

function startBenchmark(name) {
  window.ringtubeBench = null;
  start(name, { name, frames: kBenchFrames, runs: kBenchRuns, fps: [], checksum: null, path: null,
                own: !!ownPicture, failure: '', warmingUp: true });
}

// The variables of a run, as the desktop's environment would hold them.
function runEnvironment(run) {
  const env = {};
  if (run.frames) {
    env.RINGTUBE_FRAMES = String(run.frames);
    env.RINGTUBE_CHECKSUM = '1';
  }
  if (run.bench) env.RINGTUBE_DETAILS = '1';
  return env;
}

// --- Screenshots and clips ---------------------------------------------------

// Both are made of the engine's own pixels, the frame on show in the colours
// ringtube-record writes (the module's _ringtube_shown_rgba), never of the
// canvas: a screenshot of frame N at scale n is the picture `ringtube-record
// DEMO --frames N --scale n` writes, and an animated PNG holds every frame
// as it is. The browser's PNG encoder filters and deflates each picture; the
// animation's own chunks (acTL, fcTL, fdAT) are put around its image data
// here, as the desktop's recorder puts them around libpng's.
const shotButton = document.getElementById('screenshot');
const shotSize = document.getElementById('shot-size');
const recordButton = document.getElementById('record');
const recordAs = document.getElementById('record-as');
const recordFor = document.getElementById('record-for');
const kPngSignature = [137, 80, 78, 71, 13, 10, 26, 10];
let recording = null;  // see startRecording

window.ringtubeSaved = null;

// The frame on show of a run at its own size, as RGBA, and its number; the
// last one once the run has ended.
function shownFrame(run) {
  const demo = demos[run.name];
  if (run.module && run.shownFrame) {
    const at = run.module._ringtube_shown_rgba();
    return { frame: run.shownFrame, rgba: run.module.HEAPU8.slice(at, at + demo.width * demo.height * 4) };
  }
  return run.lastFrame || null;
}

// Device pixels per demo pixel of the size chosen: as shown, or 1.
function chosenScale() {
  return shotSize.value === 'own' ? 1 : Math.max(1, window.ringtubeScale || 1);
}

// Columns x0 to x0 + w - 1 of lines y0 to y0 + h - 1 of a width-pixel wide
// RGBA picture, each pixel an n x n square.
function scaledBox(rgba, width, x0, y0, w, h, n) {
  const from = new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.length / 4);
  const out = new Uint32Array(w * n * h * n);
  for (let y = 0; y < h; ++y) {
    const line = out.subarray(y * n * w * n, (y * n + 1) * w * n);
    for (let x = 0; x < w; ++x) line.fill(from[(y0 + y) * width + x0 + x], x * n, (x + 1) * n);
    for (let k = 1; k < n; ++k) out.copyWithin((y * n + k) * w * n, y * n * w * n, (y * n + 1) * w * n);
  }
  return new Uint8ClampedArray(out.buffer);
}

// A PNG of w x h RGBA pixels, by the browser's encoder.
function pngBlob(rgba, w, h) {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  canvas.getContext('2d').putImageData(new ImageData(rgba, w, h), 0, 0);
  return new Promise((resolve, reject) => canvas.toBlob(
    (blob) => (blob ? resolve(blob) : reject(new Error('the browser made no PNG'))), 'image/png'));
}

function save(blob, name, what) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  const count = window.ringtubeSaved ? window.ringtubeSaved.count + 1 : 1;
  window.ringtubeSaved = { name, bytes: blob.size, count };
  notice.hidden = false;
  notice.textContent = `Saved ${name}: ${what}.`;
}

async function takeScreenshot() {
  const run = shown;
  const picture = run && shownFrame(run);
  if (!picture) return;
  const demo = demos[run.name];
  const n = chosenScale();
  const blob = await pngBlob(scaledBox(picture.rgba, demo.width, 0, 0, demo.width, demo.height, n),
                             demo.width * n, demo.height * n);
  save(blob, `${run.name}-${picture.frame}${n > 1 ? `-x${n}` : ''}.png`,
       `frame ${picture.frame} of ${run.name}, ${demo.width * n} x ${demo.height * n}`);
}

// CRC-32 of PNG chunks (zlib's).
const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function pngChunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

// The chunks of a PNG file: [type, data].
function chunksOf(png) {
  const view = new DataView(png.buffer, png.byteOffset, png.length);
  const chunks = [];
  for (let at = 8; at + 12 <= png.length;) {
    const size = view.getUint32(at);
    chunks.push([String.fromCharCode(...png.subarray(at + 4, at + 8)), png.subarray(at + 8, at + 8 + size)]);
    at += 12 + size;
  }
  return chunks;
}

// An animated PNG that loops, of frames { x, y, png } (the first the whole
// picture, each later one the box that changed), each 1 / fps seconds.
function animatedPng(frames, fps) {
  const parts = [new Uint8Array(kPngSignature)];
  let sequence = 0;
  let header = null;
  for (const [k, frame] of frames.entries()) {
    const chunks = chunksOf(frame.png);
    const [, ihdr] = chunks.find(([type]) => type === 'IHDR');
    if (k === 0) {
      header = ihdr.subarray(8);  // depth, colour type and the rest: the same in every frame
      const actl = new Uint8Array(8);
      new DataView(actl.buffer).setUint32(0, frames.length);  // and 0 plays: for ever
      parts.push(pngChunk('IHDR', ihdr), pngChunk('acTL', actl));
      for (const [type, data] of chunks)
        if (!['IHDR', 'IDAT', 'IEND'].includes(type)) parts.push(pngChunk(type, data));
    } else if (ihdr.subarray(8).some((b, i) => b !== header[i])) {
      throw new Error('the browser encoded the frames in different forms');
    }
    const fctl = new Uint8Array(26);
    const view = new DataView(fctl.buffer);
    view.setUint32(0, sequence++);
    view.setUint32(4, new DataView(ihdr.buffer, ihdr.byteOffset).getUint32(0));
    view.setUint32(8, new DataView(ihdr.buffer, ihdr.byteOffset).getUint32(4));
    view.setUint32(12, frame.x);
    view.setUint32(16, frame.y);
    view.setUint16(20, 1);
    view.setUint16(22, fps);  // dispose and blend 0: left as drawn, pixels replaced
    parts.push(pngChunk('fcTL', fctl));
    for (const [type, data] of chunks) {
      if (type !== 'IDAT') continue;
      if (k === 0) {
        parts.push(pngChunk('IDAT', data));
      } else {
        const fdat = new Uint8Array(4 + data.length);
        new DataView(fdat.buffer).setUint32(0, sequence++);
        fdat.set(data, 4);
        parts.push(pngChunk('fdAT', fdat));
      }
    }
  }
  parts.push(pngChunk('IEND', new Uint8Array(0)));
  return new Blob(parts, { type: 'image/png' });
}

// The smallest box outside which two frames of width x height are the same
// (a pixel when none changed).
function changedBox(was, now, width, height) {
  let y0 = 0;
  let y1 = height;
  let x0 = width;
  let x1 = 0;
  const same = (y) => { for (let x = 0; x < width; ++x) if (was[y * width + x] !== now[y * width + x]) return false; return true; };
  while (y0 < height && same(y0)) ++y0;
  if (y0 === height) return [0, 0, 1, 1];
  while (same(y1 - 1)) --y1;
  for (let y = y0; y < y1; ++y) {
    let l = 0;
    let r = width;
    while (l < x0 && was[y * width + l] === now[y * width + l]) ++l;
    while (r > x1 && was[y * width + r - 1] === now[y * width + r - 1]) --r;
    x0 = Math.min(x0, l);
    x1 = Math.max(x1, r);
  }
  return [x0, y0, x1 - x0, y1 - y0];
}

function recordingSaid() {
  const r = recording;
  const left = Number.isFinite(r.want) ? ` of ${r.want}` : '';
  notice.hidden = false;
  notice.textContent = `Recording ${r.run.name} as ${r.kind === 'apng' ? 'an animated PNG' : 'WebM'}: ` +
                       `${r.count}${left} frames. Record again stops it.`;
}

// Records the frames that run shows from now on: for the seconds chosen at
// its pace, or until stopped or the run ends.
function startRecording(run) {
  const demo = demos[run.name];
  const seconds = Number(recordFor.value);
  const n = chosenScale();
  recording = { run, kind: recordAs.value, n, fps: run.fps, want: seconds ? seconds * run.fps : Infinity,
                first: 0, last: 0, count: 0, frames: [], previous: null };
  if (recording.kind === 'webm') {
    // The canvas at the size chosen, drawn square by square.
    const canvas = document.createElement('canvas');
    canvas.width = demo.width * n;
    canvas.height = demo.height * n;
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;
    const stream = canvas.captureStream(0);
    const type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm']
      .find((t) => MediaRecorder.isTypeSupported(t));
    const recorder = new MediaRecorder(stream, { mimeType: type, videoBitsPerSecond: 20000000 });
    const pieces = [];
    recorder.ondataavailable = (event) => pieces.push(event.data);
    recording.done = new Promise((resolve) => { recorder.onstop = () => resolve(new Blob(pieces, { type })); });
    recorder.start();
    Object.assign(recording, { canvas, context, track: stream.getVideoTracks()[0], recorder });
  }
  recordButton.textContent = 'Stop recording';
  recordButton.classList.add('on');
  recordingSaid();
}

// A frame on show, for the recording.
function recordFrame(run, frame) {
  const r = recording;
  if (!r || r.run !== run || r.stopping) return;
  if (r.last && frame !== r.last + 1) {  // frames left unshown: the clip ends before them
    stopRecording();
    return;
  }
  r.first = r.first || frame;
  r.last = frame;
  ++r.count;
  const demo = demos[run.name];
  if (r.kind === 'webm') {
    r.context.drawImage(run.canvas, 0, 0, r.canvas.width, r.canvas.height);
    r.track.requestFrame();
  } else {
    const { rgba } = shownFrame(run);
    const now = new Uint32Array(rgba.buffer);
    const [x, y, w, h] = r.previous ? changedBox(r.previous, now, demo.width, demo.height)
      : [0, 0, demo.width, demo.height];
    r.previous = now;
    r.frames.push(pngBlob(scaledBox(rgba, demo.width, x, y, w, h, r.n), w * r.n, h * r.n)
      .then((blob) => blob.arrayBuffer()).then((bytes) => ({ x: x * r.n, y: y * r.n, png: new Uint8Array(bytes) })));
  }
  if (r.count % 10 === 0) recordingSaid();
  if (r.count >= r.want) stopRecording();
}

async function stopRecording() {
  const r = recording;
  if (!r || r.stopping) return;
  r.stopping = true;
  recordButton.textContent = 'Record';
  recordButton.classList.remove('on');
  const demo = demos[r.run.name];
  const size = `${demo.width * r.n} x ${demo.height * r.n}`;
  try {
    if (!r.count) {
      if (r.recorder) r.recorder.stop();
      notice.textContent = 'Recording stopped before any frame.';
      return;
    }
    const name = `${r.run.name}-${r.first}-${r.last}${r.n > 1 ? `-x${r.n}` : ''}`;
    if (r.kind === 'webm') {
      r.recorder.stop();
      save(await r.done, `${name}.webm`, `frames ${r.first} to ${r.last} of ${r.run.name}, ${size}, ` +
           "through the browser's video encoder, which may change colours a little");
    } else {
      save(animatedPng(await Promise.all(r.frames), r.fps), `${name}.png`,
           `frames ${r.first} to ${r.last} of ${r.run.name}, ${size}, an animated PNG at ${r.fps} frames a second`);
    }
  } catch (error) {
    notice.hidden = false;
    notice.textContent = `The recording could not be saved: ${error.message}`;
  } finally {
    if (recording === r) recording = null;
  }
}

// --- Runs ------------------------------------------------------------------

function showFps(run, now) {
  const times = run.frameTimes;
  times.push(now);
  while (times.length > 1 && now - times[0] > 1000) times.shift();
  if (run === current && fpsChoice.checked && times.length > 1)
    fpsCounter.value = `${(((times.length - 1) * 1000) / (now - times[0])).toFixed(1)} FPS`;
}

// The run's canvas in place of the picture and report on show.
function showCanvas(run) {
  if (shown) shown.canvas.remove();
  shown = run;
  run.canvas.classList.remove('next');
  hint.hidden = true;
  result.hidden = true;
  fullButton.disabled = false;
  shotButton.disabled = false;
  window.ringtubeReport = '';
  fit(run);
}

// The first frame of a run replaces the picture and report on show.
function frameShown(run, frame) {
  if (run !== current) return;
  if (run !== shown) showCanvas(run);
  window.ringtubeFrame = frame;
  run.shownFrame = frame;
  showFps(run, performance.now());
  recordFrame(run, frame);
}

// Frames drawn unshown on the way to the stop frame: how far, and how to end it.
function framesDrawn(run, frame) {
  if (run !== current) return;
  const done = `${Math.floor((100 * frame) / run.frames)} %`;
  if (run.bench) {
    benchStatus.value = `${run.status} ${done}`;
    return;
  }
  hint.hidden = false;
  hint.classList.remove('failed');
  hint.textContent = `Drawing ${run.name} up to frame ${run.frames} unshown: ${done}. ` +
                     'End run or a key ends it at the frame reached.';
}

function setRunning(running) {
  endButton.disabled = !running;
  pauseButton.disabled = !running;
  recordButton.disabled = !running;
  pauseButton.textContent = 'Pause';
}

// The program of a run has ended: nothing of it stays but its canvas while
// on show, and the next run may load.
function release(run) {
  run.done = true;
  // Its last frame stays for a screenshot; a recording of it ends.
  try {
    if (run.module && run.shownFrame) run.lastFrame = shownFrame(run);
  } catch (error) { /* a program that ended before it showed a frame */ }
  if (recording && recording.run === run) stopRecording();
  run.module = null;
  if (run !== shown && run !== current && run.canvas) run.canvas.remove();
  if (live === run) live = null;
  run.released();
}

function finish(run, lines) {
  release(run);
  if (run !== current) return;
  let shownLines = lines;
  if (run.bench) {
    benchStatus.hidden = true;
    if (run.key) {
      shownLines = [...lines, '', `Benchmark ended before its run ${run.bench.fps.length + 1}`,
                    `of ${run.bench.runs} was over: no figures.`];
    } else if (benchStep(run.bench, lines)) {
      start(run.name, run.bench);
      return;
    } else {
      shownLines = benchLines(run.bench);
    }
  }
  // Ended before any frame was shown: its report goes over its empty canvas.
  if (run !== shown) showCanvas(run);
  setRunning(false);
  // The rate of a run that no longer runs.
  fpsCounter.value = 'ended';
  window.ringtubeReport = shownLines.join('\n');
  reportText.textContent = window.ringtubeReport;
  result.hidden = false;
  const box = result.getBoundingClientRect();
  if (box.top < 0 || box.bottom > window.innerHeight) result.scrollIntoView({ block: 'nearest' });
}

function failed(run, why) {
  release(run);
  if (run !== current) return;
  setRunning(false);
  hint.hidden = false;
  hint.classList.add('failed');
  hint.textContent = `${run.name} could not start: ${why}`;
}

// Ends a run at its next frame, with its report; one still loading ends as
// soon as it starts.
function endRun(run) {
  if (!run || run.done) return;
  run.key = true;
  if (run.module) run.module.ringtubeKey = true;
  setPaused(run, false);
}

// A run left for another: one still loading never starts.
function dropRun(run) {
  if (!run || run.done) return;
  endRun(run);
  if (!run.module) release(run);
}

function followAddress(name) {
  const query = new URLSearchParams();
  query.set('demo', name);
  if (pace !== kDefaultFps) query.set('fps', String(pace));
  if (stopFrame) query.set('frames', String(stopFrame));
  history.replaceState(null, '', '?' + query.toString());
}

// The run's program on a canvas of its own, once the run before has ended.
function launch(run, factory, files, own) {
  const demo = demos[run.name];
  const canvas = document.createElement('canvas');
  canvas.width = demo.width;
  canvas.height = demo.height;
  canvas.className = 'next';
  stage.insertBefore(canvas, result);
  canvas.addEventListener('pointerdown', (event) => {
    if (event.button === 0) endRun(run);
  });
  run.canvas = canvas;
  const lines = [];
  // The object handed to the factory is the module itself: the page sets
  // ringtubeKey on it, the canvas layer reads it and calls the hooks.
  run.module = {
    ringtubeCanvas: canvas,
    thisProgram: run.name,
    arguments: [],
    wasmBinary: files.wasm,
    // The data package holds the one raw file the demo reads.
    getPreloadedPackage: () => {
      const data = own || files.data;
      window.ringtubeFed = new Uint8Array(data);
      return data;
    },
    preRun: [(module) => Object.assign(module.ENV, runEnvironment(run))],
    ringtubeUnpaced: !!run.bench,
    ringtubeKey: run.key,
    ringtubeNextFrame: (paced) => nextFrame(run, paced),
    ringtubePausedMs: () => pausedMs(run),
    ringtubeShown: (frame) => frameShown(run, frame),
    ringtubeDrawn: (frame) => framesDrawn(run, frame),
    print: (text) => lines.push(text),
    printErr: (text) => { lines.push(text); console.error(text); },
    onExit: () => finish(run, lines),
    onAbort: (what) => { lines.push('Aborted: ' + what); finish(run, lines); },
  };
  live = run;
  try {
    factory(run.module);
  } catch (error) {
    failed(run, error.message);  // the next run must not wait for this one
  }
}

// bench: the benchmark this run is one of, or none.
function start(name, bench = null) {
  dropRun(current);
  for (const n in demos) document.getElementById('run-' + n).classList.toggle('active', n === name);
  followAddress(name);
  window.ringtubeFrame = 0;
  window.scrollTo(0, 0);

  const run = {
    name, canvas: null, module: null, key: false, done: false, fps: pace, due: null,
    pausedAt: null, pausedTotal: 0, onResume: null, frameTimes: [], bench,
    frames: !bench ? stopFrame : bench.warmingUp ? kWarmUpFrames : bench.frames,
  };
  run.ended = new Promise((resolve) => { run.released = resolve; });
  current = run;
  setRunning(true);
  fpsCounter.value = '';
  benchStatus.hidden = !bench;
  if (bench) {
    run.status = bench.warmingUp ? `Benchmark: ${name}, warming up…`
      : `Benchmark: ${name}, run ${bench.fps.length + 1} of ${bench.runs}…`;
    benchStatus.value = run.status;
  }
  if (!shown) {
    hint.hidden = false;
    hint.classList.remove('failed');
    hint.textContent = `Loading ${name}…`;
  }

  const factory = window[demos[name].factory];
  const loading = typeof factory === 'function' ? Promise.all([demoFiles(name), ownDataFor(name)])
    : Promise.reject(new Error(`${name}.js did not load. Rebuild the page with scripts/build-web and reload.`));
  loading.then(async ([files, own]) => {
    while (live && !run.done) await live.ended;
    if (!run.done) launch(run, factory, files, own);
  }, (error) => failed(run, error.message));
}

// --- Input -----------------------------------------------------------------

// Keys that stay the browser's: any with Ctrl, Alt or Meta, the function
// keys, Tab, and a modifier pressed alone (the start of a shortcut).
function browserKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return true;
  if (/^F[0-9]+$/.test(event.key) || event.key === 'Tab') return true;
  return ['Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Shift', 'CapsLock', 'NumLock', 'Fn',
          'ContextMenu', 'Unidentified'].includes(event.key);
}

function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else if (stage.requestFullscreen && shown) stage.requestFullscreen().catch(() => {});
}

// Space pauses, F toggles full screen, S takes a screenshot (also of the
// last frame of a run that has ended); any other key ends the run.
window.addEventListener('keydown', (event) => {
  if (browserKey(event)) return;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (event.repeat && [' ', 's', 'f'].includes(key)) {  // held down: once
    event.preventDefault();
    return;
  }
  if (key === 's' || key === 'f') {
    if (!shown) return;
    if (key === 's') takeScreenshot();
    else toggleFullScreen();
    event.preventDefault();
    return;
  }
  if (!current || current.done) return;
  if (key === ' ') setPaused(current, current.pausedAt === null);
  else endRun(current);
  event.preventDefault();  // space or an arrow would scroll
});

for (const name in demos) {
  document.getElementById('run-' + name).addEventListener('click', (event) => {
    event.currentTarget.blur();  // the key that ends the run must not click it again
    start(name);
  });
}
document.getElementById('again').addEventListener('click', (event) => {
  event.currentTarget.blur();
  if (current && current.bench) startBenchmark(current.name);
  else if (current) start(current.name);
});
document.getElementById('benchmark').addEventListener('click', (event) => {
  event.currentTarget.blur();
  startBenchmark(current ? current.name : 'ringspin');
});
endButton.addEventListener('click', (event) => {
  event.currentTarget.blur();
  endRun(current);
});
pauseButton.addEventListener('click', (event) => {
  event.currentTarget.blur();
  if (current) setPaused(current, current.pausedAt === null);
});
fpsChoice.addEventListener('change', () => {
  fpsChoice.blur();
  fpsCounter.hidden = !fpsChoice.checked;
  fit(shown);
});
fullButton.addEventListener('click', (event) => {
  event.currentTarget.blur();
  if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
});
shotButton.addEventListener('click', (event) => {
  event.currentTarget.blur();
  takeScreenshot();
});
recordButton.addEventListener('click', (event) => {
  event.currentTarget.blur();
  if (recording) stopRecording();
  else if (current && !current.done) startRecording(current);
});
for (const choice of [shotSize, recordAs, recordFor])
  choice.addEventListener('change', () => choice.blur());  // keys go to the run again
if (typeof MediaRecorder === 'undefined' || !HTMLCanvasElement.prototype.captureStream)
  recordAs.querySelector('option[value="webm"]').disabled = true;
document.addEventListener('fullscreenchange', () => fit(shown));
window.addEventListener('resize', () => fit(shown));
// The controls above may take more lines (a notice, the FPS counter).
new ResizeObserver(() => fit(shown)).observe(bar);
// A hidden tab draws nothing: its time is a pause.
document.addEventListener('visibilitychange', () => {
  if (!current || current.done) return;
  if (document.visibilityState === 'hidden') {
    if (current.pausedAt === null) {
      current.hiddenPause = true;
      setPaused(current, true);
    }
  } else if (current.hiddenPause) {
    current.hiddenPause = false;
    setPaused(current, false);
  }
});
// The end of a run unwinds the program with an exception, its normal exit.
window.addEventListener('unhandledrejection', (event) => {
  if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
});

document.getElementById('own-picture').addEventListener('change', (event) => {
  const [file] = event.target.files;
  event.target.blur();
  if (file) takePicture(file);
});
document.getElementById('default-picture').addEventListener('click', (event) => {
  event.currentTarget.hidden = true;
  ownPicture = null;
  for (const name in ownData) delete ownData[name];
  notice.hidden = true;
  document.getElementById('own-picture').value = '';
  start(current ? current.name : 'ringspin');
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  const [file] = event.dataTransfer.files;
  if (file) takePicture(file);
});

// --- The address -----------------------------------------------------------

const query = new URLSearchParams(window.location.search);
const ignored = [];
// frames, and stop as links made before it had that name (0: none).
for (const key of ['stop', 'frames']) {
  if (!query.has(key)) continue;
  const frames = wholeNumber(query.get(key), 0, kMostStop);
  if (frames === null) ignored.push(`${key}=${query.get(key)} (not a frame number from 1 to ${kMostStop})`);
  else stopFrame = frames;
}
if (query.has('fps')) {
  const fps = wholeNumber(query.get('fps'), 1, kMostFps);
  if (fps === null) ignored.push(`fps=${query.get('fps')} (not a whole number of frames a second from 1 to ${kMostFps})`);
  else pace = fps;
}
const asked = query.get('demo');
if (asked !== null && !isDemo(asked)) ignored.push(`demo=${asked} (not ringspin or tubewarp)`);
if (ignored.length) {
  notice.hidden = false;
  notice.textContent = `Ignored from the address: ${ignored.join('; ')}.`;
}
if (asked !== null && isDemo(asked)) start(asked);
