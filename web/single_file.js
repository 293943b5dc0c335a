// Makes the single-file page: the page, both demos' programs and data, and
// the previews in one HTML file that runs when opened from disk, with no
// server. The page finds each program and data file in a script element of
// its own (base64) rather than downloading it.
// Usage: node single_file.js PAGE_DIR OUT.html
'use strict';
const fs = require('fs');
const path = require('path');

const [pageDir, out] = process.argv.slice(2);
const read = (name) => fs.readFileSync(path.join(pageDir, name));

function inlineScript(name) {
  const text = read(name).toString('utf8');
  // The only sequence that would end the element early.
  if (/<\/script/i.test(text)) throw new Error(`${name} holds "</script": cannot be inlined`);
  return `<script>${text}</script>`;
}

let html = read('index.html').toString('utf8');
const replace = (what, by) => {
  if (!html.includes(what)) throw new Error(`index.html has no ${what}`);
  html = html.replace(what, () => by);
};
replace('<link rel="stylesheet" href="page.css">', `<style>${read('page.css')}</style>`);
for (const picture of ['ringspin.png', 'tubewarp.png'])
  replace(`src="${picture}"`, `src="data:image/png;base64,${read(picture).toString('base64')}"`);
const embedded = ['ringspin.wasm', 'ringspin.data', 'tubewarp.wasm', 'tubewarp.data', 'picture_convert.wasm']
  .map((name) => `<script type="application/octet-stream" id="file-${name}">${read(name).toString('base64')}</script>`);
replace('<script src="ringspin.js"></script>', embedded.join('\n') + '\n' + inlineScript('ringspin.js'));
replace('<script src="tubewarp.js"></script>', inlineScript('tubewarp.js'));
replace('<script src="picture_convert.js"></script>', inlineScript('picture_convert.js'));
replace('<script src="page.js"></script>', inlineScript('page.js'));
fs.writeFileSync(out, html);
