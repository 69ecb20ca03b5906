// Builds a page script (with the SCX worker beside it) and serves it on the
// loopback with the core module, for the Viewer's end-to-end test and its
// frame benchmark. `body` is the page's HTML body.
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const web = new URL('../../web/', import.meta.url).pathname;
const require = createRequire(join(web, 'package.json'));
const esbuild = require('esbuild');

export async function serveViewerPage({ entry, core, out, body }) {
  mkdirSync(out, { recursive: true });
  await esbuild.build({
    entryPoints: { page: entry, scx_worker: join(web, 'src/workers/scx_worker.ts') },
    outdir: out,
    bundle: true,
    format: 'esm',
    target: 'es2022',
    nodePaths: [join(web, 'node_modules')],
    logLevel: 'warning',
  });
  copyFileSync(core, join(out, 'velk-core.wasm'));
  const page = `<!doctype html>${body}<script type="module" src="page.js"></script>`;
  const types = { js: 'text/javascript', wasm: 'application/wasm' };
  const server = http.createServer((request, response) => {
    const name = request.url.split('?')[0].slice(1);
    if (name === '' || name === 'index.html') {
      response.writeHead(200, { 'Content-Type': 'text/html' }).end(page);
      return;
    }
    try {
      const bytes = readFileSync(join(out, name.replace(/[^\w.-]/g, '')));
      response.writeHead(200, { 'Content-Type': types[name.split('.').pop()] ?? 'application/octet-stream' }).end(bytes);
    } catch {
      response.writeHead(404).end('missing');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}
