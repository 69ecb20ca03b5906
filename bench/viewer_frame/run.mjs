// Builds the Viewer frame benchmark page, serves it on the loopback with the
// core module and the SCX worker beside it, and runs it in headless Chromium.
//   node bench/viewer_frame/run.mjs --core velk-core.wasm [--out DIR]
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { serveViewerPage } from '../../tests/e2e/viewer_page_server.mjs';

const web = new URL('../../web/', import.meta.url).pathname;
const require = createRequire(join(web, 'package.json'));
const { chromium } = require('playwright-core');

const { values: args } = parseArgs({ options: { core: { type: 'string' }, out: { type: 'string' } } });
if (!args.core) {
  console.error('usage: node bench/viewer_frame/run.mjs --core velk-core.wasm [--out DIR]');
  process.exit(2);
}
const server = await serveViewerPage({
  entry: new URL('page.ts', import.meta.url).pathname,
  core: args.core,
  out: args.out ?? join(web, '..', 'build', 'bench-viewer-frame'),
  body: '<body style="margin:0"><div id="view" style="width:1280px;height:720px"></div>',
});
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});
try {
  const tab = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await tab.goto(server.url);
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
