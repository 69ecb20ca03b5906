// Builds the Viewer frame benchmark page, serves it on the loopback with the
// core module and the SCX worker beside it, and runs it in headless Chromium.
//   node bench/viewer_frame/run.mjs --core velk-core.wasm [--out DIR]
import { mkdirSync, readFileSync, copyFileSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

const web = new URL('../../web/', import.meta.url).pathname;
const require = createRequire(join(web, 'package.json'));
const esbuild = require('esbuild');
const { chromium } = require('playwright-core');

const { values: args } = parseArgs({ options: { core: { type: 'string' }, out: { type: 'string' } } });
if (!args.core) {
  console.error('usage: node bench/viewer_frame/run.mjs --core velk-core.wasm [--out DIR]');
  process.exit(2);
}
const out = args.out ?? join(web, '..', 'build', 'bench-viewer-frame');
mkdirSync(out, { recursive: true });
await esbuild.build({
  entryPoints: { page: new URL('page.ts', import.meta.url).pathname, scx_worker: join(web, 'src/workers/scx_worker.ts') },
  outdir: out,
  bundle: true,
  format: 'esm',
  target: 'es2022',
  nodePaths: [join(web, 'node_modules')],
  logLevel: 'warning',
});
copyFileSync(args.core, join(out, 'velk-core.wasm'));
const page = '<!doctype html><body style="margin:0"><div id="view" style="width:1280px;height:720px"></div><script type="module" src="page.js"></script>';
const types = { js: 'text/javascript', wasm: 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = request.url.split('?')[0].slice(1);
  if (name === '' || name === 'index.html') {
    response.writeHead(200, { 'Content-Type': 'text/html' }).end(page);
    return;
  }
  try {
    const body = readFileSync(join(out, name.replace(/[^\w.-]/g, '')));
    response.writeHead(200, { 'Content-Type': types[name.split('.').pop()] ?? 'application/octet-stream' }).end(body);
  } catch {
    response.writeHead(404).end('missing');
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});
try {
  const tab = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => window.benchResult, null, { timeout: 600_000 });
  const result = await tab.evaluate(() => window.benchResult);
  if (result.error) throw new Error(result.error);
  const line = (what, s) => `${what}: ${s.frames} frames, median ${s.medianMs.toFixed(2)} ms, p90 ${s.p90Ms.toFixed(2)} ms, mean ${s.meanMs.toFixed(2)} ms`;
  console.log(`Viewer frame CPU, headless Chromium (SwiftShader), ${result.scene}, ${result.drawCalls} draw calls`);
  console.log(line('  500 textured meshes, whole frame', result.textured.frameCpu));
  console.log(line('  500 textured meshes, Render CPU ', result.textured.renderCpu));
  console.log(line('  empty scene, whole frame        ', result.empty.frameCpu));
  console.log(line('  empty scene, Render CPU         ', result.empty.renderCpu));
} finally {
  await browser.close();
  server.close();
}
