// The built page served on 127.0.0.1 for a browser test, on a port the
// system picks.
'use strict';
const fs = require('fs');
const path = require('path');
const { serve } = require('../../web/serve.js');

// Resolves to { server, port } once the server listens; fails at once when
// the page has not been built.
async function servePage(pageDir) {
  if (!fs.existsSync(path.join(pageDir, 'index.html')))
    throw new Error(`no page in ${pageDir}: build it with scripts/build-web`);
  let port;
  const server = serve(pageDir, 0, (bound) => { port = bound; });
  while (!port) await new Promise((resume) => setTimeout(resume, 10));
  return { server, port };
}

module.exports = { servePage };
