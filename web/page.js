// The page: runs one demo at a time on a fresh canvas, at the largest whole
// number of device pixels per demo pixel that fits the window, at 60 frames
// a second (or &fps=N), and shows its run report over the picture when a
// key, a tap or End run ends it.
// ?demo=ringspin|tubewarp starts that demo at once; &stop=N stops it with
// frame N on the canvas (N up to kMostStop, the frames before drawn unshown
// with their count said); &fps=N sets the pace. The global ringtubeFrame holds
// the number of the last frame put on the canvas, ringtubeReport the last
// run's report, ringtubeScale the device pixels per demo pixel, ringtubeFed
// the bytes of the raw file the last run was given.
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

let current = null;  // the run asked for last: see start()
let shown = null;  // the run whose canvas is on the stage
// The run whose program is loaded and has not ended: one at a time, so the
// next waits until it has.
let live = null;
let stopFrame = 0;
let pace = kDefaultFps;

window.ringtubeFrame = 0;
window.ringtubeReport = '';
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
      if (paced && run.due !== null && now < run.due - kEarlyMs) {
        requestAnimationFrame(tick);
        return;
      }
      if (paced) {
        // Behind by more than a frame (a slow frame, a pause): start anew.
        run.due = run.due === null || now - run.due > interval ? now + interval : run.due + interval;
      }
      resume();
    };
    requestAnimationFrame(tick);
  });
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
  window.ringtubeReport = '';
  fit(run);
}

// The first frame of a run replaces the picture and report on show.
function frameShown(run, frame) {
  if (run !== current) return;
  if (run !== shown) showCanvas(run);
  window.ringtubeFrame = frame;
  showFps(run, performance.now());
}

// Frames drawn unshown on the way to the stop frame: how far, and how to end it.
function framesDrawn(run, frame) {
  if (run !== current) return;
  hint.hidden = false;
  hint.classList.remove('failed');
  hint.textContent = `Drawing ${run.name} up to frame ${stopFrame} unshown: ` +
                     `${Math.floor((100 * frame) / stopFrame)} %. End run or a key ends it at the frame reached.`;
}

function setRunning(running) {
  endButton.disabled = !running;
  pauseButton.disabled = !running;
  pauseButton.textContent = 'Pause';
}

// The program of a run has ended: nothing of it stays but its canvas while
// on show, and the next run may load.
function release(run) {
  run.done = true;
  run.module = null;
  if (run !== shown && run !== current && run.canvas) run.canvas.remove();
  if (live === run) live = null;
  run.released();
}

function finish(run, lines) {
  release(run);
  if (run !== current) return;
  // Ended before any frame was shown: its report goes over its empty canvas.
  if (run !== shown) showCanvas(run);
  setRunning(false);
  // The rate of a run that no longer runs.
  fpsCounter.value = 'ended';
  window.ringtubeReport = lines.join('\n');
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
  if (stopFrame) query.set('stop', String(stopFrame));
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
    ringtubeStop: stopFrame,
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

function start(name) {
  dropRun(current);
  for (const n in demos) document.getElementById('run-' + n).classList.toggle('active', n === name);
  followAddress(name);
  window.ringtubeFrame = 0;
  window.scrollTo(0, 0);

  const run = {
    name, canvas: null, module: null, key: false, done: false, fps: pace, due: null,
    pausedAt: null, pausedTotal: 0, onResume: null, frameTimes: [],
  };
  run.ended = new Promise((resolve) => { run.released = resolve; });
  current = run;
  setRunning(true);
  fpsCounter.value = '';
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
function endsRun(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return false;
  if (/^F[0-9]+$/.test(event.key) || event.key === 'Tab') return false;
  return !['Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Shift', 'CapsLock', 'NumLock', 'Fn',
           'ContextMenu', 'Unidentified'].includes(event.key);
}

window.addEventListener('keydown', (event) => {
  if (!current || current.done || !endsRun(event)) return;
  endRun(current);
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
  if (current) start(current.name);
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
if (query.has('stop')) {
  const frame = wholeNumber(query.get('stop'), 0, kMostStop);
  if (frame === null) ignored.push(`stop=${query.get('stop')} (not a frame number from 1 to ${kMostStop})`);
  else stopFrame = frame;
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
