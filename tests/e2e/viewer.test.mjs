// The Viewer in a real browser: a generated SCX file with its ".tex" list and
// a TGA texture is parsed on the SCX worker and drawn textured (pixels
// checked); a missing texture leaves the diffuse colour with a warning; PTX
// textures and lamp flares decode through the browser's JPEG decoder; a page
// whose worker cannot start still parses. The page is built from
// viewer_page.ts and served on the loopback with the core module.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { test } from 'node:test';
import { launchBrowser, outputPath } from './harness.mjs';

const web = new URL('../../web/', import.meta.url).pathname;
const require = createRequire(join(web, 'package.json'));
const esbuild = require('esbuild');
const core = process.env.VELK_CORE_WASM ?? join(web, '..', 'build', 'native', 'core-wasm', 'engine', 'velk-core.wasm');

async function servePage() {
  const out = outputPath('viewer-page');
  mkdirSync(out, { recursive: true });
  await esbuild.build({
    entryPoints: { page: new URL('viewer_page.ts', import.meta.url).pathname, scx_worker: join(web, 'src/workers/scx_worker.ts') },
    outdir: out,
    bundle: true,
    format: 'esm',
    target: 'es2022',
    nodePaths: [join(web, 'node_modules')],
    logLevel: 'warning',
  });
  copyFileSync(core, join(out, 'velk-core.wasm'));
  const page =
    '<!doctype html><body style="margin:0;background:#000">' +
    '<div id="view" style="width:640px;height:480px"></div><div id="fallback" style="width:64px;height:48px"></div>' +
    '<script type="module" src="page.js"></script>';
  const types = { js: 'text/javascript', wasm: 'application/wasm' };
  const server = http.createServer((request, response) => {
    const name = request.url.split('?')[0].slice(1);
    if (name === '') return void response.writeHead(200, { 'Content-Type': 'text/html' }).end(page);
    try {
      const body = readFileSync(join(out, name.replace(/[^\w.-]/g, '')));
      response.writeHead(200, { 'Content-Type': types[name.split('.').pop()] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end('missing');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

test('the Viewer shows a textured SCX mesh and decodes PTX textures in the browser', { timeout: 240_000 }, async () => {
  const server = await servePage();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(server.url);
    await page.waitForFunction(() => window.viewerResult, null, { timeout: 180_000 });
    const result = await page.evaluate(() => window.viewerResult);
    await page.screenshot({ path: outputPath('viewer-scx.png') });
    assert.equal(result.error, undefined, result.error);
    assert.deepEqual(errors, []);

    assert.equal(result.summary, 'INVO v4 · 1 materials · 24 vertices · 12 triangles');
    assert.deepEqual(result.warnings, []);
    assert.equal(result.usesWorker, true);
    // The box fills the centre: red from its texture, not the dark background.
    const [r, g, b] = result.textured.centre;
    assert.ok(r > 60 && r > 3 * g && r > 3 * b, `textured centre ${result.textured.centre}`);
    const [br, bg, bb] = result.textured.corner;
    assert.ok(br < 40 && bg < 40 && bb < 40, `background ${result.textured.corner}`);

    assert.deepEqual(result.untexturedWarnings, ['Texture meshes/gone.tga: Asset missing: meshes/gone.tga']);
    const [pr, pg, pb] = result.plain.centre;
    assert.ok(pb >= pr && Math.abs(pr - pg) < 40, `diffuse-coloured centre ${result.plain.centre}`);

    const [width, height, red, green, blue, alpha] = result.ptx;
    assert.deepEqual([width, height], [8, 4]);
    assert.ok(red < 30 && green < 30 && blue > 220, `PTX colour ${result.ptx}`);
    assert.ok(Math.abs(alpha - 128) <= 3, `PTX alpha ${alpha}`);
    assert.equal(result.opaqueAlpha, 255);
    assert.equal(result.mismatch, 'PTX: JPEG dimensions do not match');
    assert.equal(result.flare[0], 128);
    assert.equal(result.flare[1], 128);
    assert.ok(Math.abs(result.flare[2] - 64) <= 3, `flare alpha ${result.flare[2]}`);

    assert.deepEqual(result.fallback, ['INVO v4 · 1 materials · 24 vertices · 12 triangles', false]);
  } finally {
    await browser.close();
    server.close();
  }
});
