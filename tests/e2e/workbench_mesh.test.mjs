// The workbench shows a mesh of the served demo game in its viewport,
// textured, with the mesh's summary in the diagnostics line.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { demoGame, launchBrowser, outputPath, startServer } from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await startServer(['--game', demoGame]);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.stop();
});

// Decodes a PNG screenshot in the page and sorts its pixels into the kinds
// the car's paint texture has: red paint and its cream racing stripes.
async function paintPixels(page, png) {
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let red = 0;
    let stripe = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
      if (r > 90 && g < r / 3 && b < r / 3) red++;
      if (r > 150 && g > 140 && r - b >= 12 && r - b < 80) stripe++; // warm cream, unlike the neutral grid
    }
    return { red, stripe, total: pixels.length / 4 };
  }, png.toString('base64'));
}

test('the workbench shows the demo car body textured, with its summary line', async () => {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector('body[data-boot="done"]', { timeout: 20_000 });

  await page.click('#catalogue-list li[data-path="cars/racers/Vespera/body.scx"]');
  await page.waitForSelector('body[data-mesh="shown"]', { timeout: 30_000 });
  assert.equal(await page.textContent('#diagnostics'), 'INVO v4 · 2 materials · 48 vertices · 24 triangles');

  // Give the textures a few frames to arrive, then look at the viewport.
  await page.waitForTimeout(1500);
  const shot = await page.locator('#viewport').screenshot({ path: outputPath('workbench-mesh.png') });
  const pixels = await paintPixels(page, shot);
  assert.ok(pixels.red > pixels.total * 0.02, `the red paint covers part of the view (${JSON.stringify(pixels)})`);
  assert.ok(pixels.stripe > 50, `the paint texture's stripes show, so the mesh is textured (${JSON.stringify(pixels)})`);
  assert.deepEqual(errors, []);
  await page.close();
});

test("the track's version-3 ground mesh shows with its summary line", async () => {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForSelector('body[data-boot="done"]', { timeout: 20_000 });
  await page.click('#catalogue-list li[data-path="maps/Harbor/ground.scx"]');
  await page.waitForSelector('body[data-mesh="shown"]', { timeout: 30_000 });
  assert.match(await page.textContent('#diagnostics'), /^INVO v3 · 2 materials · \d+ vertices · \d+ triangles$/);
  await page.close();
});
