// The Viewer in a real browser: a generated SCX file with its ".tex" list and
// a TGA texture is parsed on the SCX worker and drawn textured (pixels
// checked); a missing texture leaves the diffuse colour with a warning; PTX
// textures and lamp flares decode through the browser's JPEG decoder; a page
// whose worker cannot start still parses. The page is built from
// viewer_page.ts and served on the loopback with the core module.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { launchBrowser, outputPath } from './harness.mjs';
import { serveViewerPage } from './viewer_page_server.mjs';

const web = new URL('../../web/', import.meta.url).pathname;
const core = process.env.VELK_CORE_WASM ?? join(web, '..', 'build', 'native', 'core-wasm', 'engine', 'velk-core.wasm');

function servePage() {
  return serveViewerPage({
    entry: new URL('viewer_page.ts', import.meta.url).pathname,
    core,
    out: outputPath('viewer-page'),
    body:
      '<body style="margin:0;background:#000">' +
      '<div id="view" style="width:640px;height:480px"></div><div id="fallback" style="width:64px;height:48px"></div>',
  });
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
    assert.deepEqual(result.profile, ['Render CPU']);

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
