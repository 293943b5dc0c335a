// The page: runs one demo at a time on a fresh canvas, scaled by a whole
// number, ends it on a key press and shows its run report.
// ?demo=ringspin|tubewarp starts that demo at once; &stop=N stops it with
// frame N on the canvas. The global ringtubeFrame holds the number of the
// last frame put on the canvas, ringtubeReport the last run's report.
'use strict';

const demos = {
  ringspin: { factory: ringspin_module, width: 320, height: 200 },
  tubewarp: { factory: tubewarp_module, width: 256, height: 257 },
};

const stage = document.getElementById('stage');
const result = document.getElementById('result');
const reportText = document.getElementById('report');
const scaleChoice = document.getElementById('scale');

let current = null;  // { name, module, canvas } of the run on show
let stopFrame = 0;

window.ringtubeFrame = 0;
window.ringtubeReport = '';

function fittingScale(demo) {
  const room = Math.min(window.innerWidth - 40, 4 * demo.width) / demo.width;
  return Math.max(1, Math.min(4, Math.floor(room)));
}

function applyScale() {
  if (!current) return;
  const demo = demos[current.name];
  const scale = Number(scaleChoice.value);
  current.canvas.style.width = demo.width * scale + 'px';
  current.canvas.style.height = demo.height * scale + 'px';
}

function finish(run, lines) {
  if (current !== run) return;
  run.done = true;
  window.ringtubeReport = lines.join('\n');
  reportText.textContent = window.ringtubeReport;
  result.hidden = false;
}

function start(name) {
  const demo = demos[name];
  if (current && !current.done) current.module.ringtubeKey = true;
  stage.textContent = '';
  result.hidden = true;
  window.ringtubeFrame = 0;
  window.ringtubeReport = '';
  for (const n in demos) document.getElementById('run-' + n).classList.toggle('active', n === name);

  const canvas = document.createElement('canvas');
  canvas.width = demo.width;
  canvas.height = demo.height;
  stage.appendChild(canvas);
  const lines = [];
  const run = { name, canvas, module: null, done: false };
  current = run;
  if (!scaleChoice.dataset.chosen) scaleChoice.value = String(fittingScale(demo));
  applyScale();

  // The object handed to the factory is the module itself: the page sets
  // ringtubeKey on it, the canvas layer reads it.
  run.module = {
    canvas,
    thisProgram: name,
    arguments: [],
    ringtubeStop: stopFrame,
    ringtubeKey: false,
    print: (text) => lines.push(text),
    printErr: (text) => { lines.push(text); console.error(text); },
    onExit: () => finish(run, lines),
    onAbort: (what) => { lines.push('Aborted: ' + what); finish(run, lines); },
  };
  demo.factory(run.module);
}

window.addEventListener('keydown', (event) => {
  if (!current || current.done) return;
  current.module.ringtubeKey = true;
  // The key is the demo's (space would scroll), but the browser's own
  // shortcuts still work.
  if (!event.ctrlKey && !event.metaKey && !event.altKey) event.preventDefault();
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
scaleChoice.addEventListener('change', () => {
  scaleChoice.dataset.chosen = '1';
  applyScale();
  scaleChoice.blur();
});

const query = new URLSearchParams(window.location.search);
stopFrame = Math.max(0, Math.floor(Number(query.get('stop')) || 0));
if (query.get('demo') in demos) start(query.get('demo'));
