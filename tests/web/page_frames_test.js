// The page's frames in headless Chromium, byte for byte against the desktop
// build's: for each case the page runs a demo to frame N (?demo=..&stop=N),
// and the canvas must hold exactly what the desktop engine draws for frame N,
// turned into RGBA by the same conversion. Late tubewarp frames are those
// whose 16.16 texture coordinates leave the 32-bit range. The single-file
// page, opened from disk, must show the same frames; the served page's
// index.html opened from disk says what to open instead.
// Usage: node page_frames_test.js PAGE_DIR CANVAS_FRAME DATA_DIR
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { servePage } = require('./page_server.js');
const { launch } = require('../../web/chromium.js');

const [pageDir, canvasFrame, dataDir] = process.argv.slice(2);

const demos = {
  ringspin: { data: 'image.raw', width: 320, height: 200 },
  tubewarp: { data: 'texture.data', width: 256, height: 257 },
};

// page (index.html served, or ringtube.html from disk), demo, frames
const cases = [
  ['index.html', 'ringspin', [1, 2, 105, 10000]],
  ['index.html', 'tubewarp', [1, 2, 629, 80501, 80600]],
  ['ringtube.html', 'ringspin', [105]],
  ['ringtube.html', 'tubewarp', [629]],
];

function writePpm(file, rgba, width, height) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) rgba.copy(rgb, 3 * i, 4 * i, 4 * i + 3);
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), rgb]));
}

function firstDifference(a, b, width) {
  let count = 0;
  let first = -1;
  for (let i = 0; i < a.length; i += 4) {
    if (a.compare(b, i, i + 4, i, i + 4) !== 0) {
      if (first < 0) first = i / 4;
      ++count;
    }
  }
  return count ? `${count} pixels differ, the first at (${first % width}, ${Math.floor(first / width)})` : '';
}

async function main() {
  const { server, port } = await servePage(pageDir);
  const browser = await launch();
  let failed = 0;
  try {
    for (const [file, name, frames] of cases) {
      const base = file === 'index.html' ? `http://127.0.0.1:${port}/`
        : `file://${path.resolve(pageDir, file)}`;
      const demo = demos[name];
      const size = demo.width * demo.height * 4;
      const desktop = execFileSync(canvasFrame, [name, path.join(dataDir, demo.data), ...frames.map(String)],
        { maxBuffer: size * frames.length + 1024 });
      for (const [k, frame] of frames.entries()) {
        await browser.open(`${base}?demo=${name}&stop=${frame}`);
        await browser.waitFor(`window.ringtubeFrame === ${frame}`, 600000);
        const shown = Buffer.from(await browser.evaluate(`(() => {
          const canvas = document.querySelector('#stage canvas');
          const bytes = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
          let text = '';
          for (let i = 0; i < bytes.length; i += 8192)
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
          return [canvas.width, canvas.height, btoa(text)];
        })()`).then(([w, h, data]) => {
          if (w !== demo.width || h !== demo.height)
            throw new Error(`${name}: canvas is ${w} x ${h}, not ${demo.width} x ${demo.height}`);
          return data;
        }), 'base64');
        const expected = desktop.subarray(k * size, (k + 1) * size);
        const why = firstDifference(shown, expected, demo.width);
        if (why) {
          ++failed;
          const stem = path.resolve(`${path.parse(file).name}_${name}_frame${frame}`);
          writePpm(`${stem}_page.ppm`, shown, demo.width, demo.height);
          writePpm(`${stem}_desktop.ppm`, expected, demo.width, demo.height);
          console.log(`FAILED - ${file} ${name} frame ${frame}: ${why}; pictures in ${stem}_*.ppm`);
        } else {
          console.log(`ok - ${file} ${name} frame ${frame}`);
        }
      }
    }
    await browser.open(`file://${path.resolve(pageDir, 'index.html')}?demo=ringspin`);
    await browser.waitFor("document.getElementById('hint').textContent.includes('could not start')", 10000);
    const said = await browser.evaluate("document.getElementById('hint').textContent");
    if (!said.includes('ringtube.html')) {
      ++failed;
      console.log(`FAILED - index.html from disk says: ${said}`);
    } else {
      console.log('ok - index.html from disk says to open ringtube.html');
    }
  } finally {
    await browser.close();
    server.close();
  }
  if (failed) process.exit(1);
}

main().catch((error) => { console.error(error); process.exit(1); });
