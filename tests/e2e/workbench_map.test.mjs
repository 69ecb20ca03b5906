// "Preview map" in the workbench: the core loads the forged test track and
// the demo city, the page draws their ground chunks and object groups as
// instanced meshes under the map's fog and sky. Screenshots are kept; the
// sky, the fog and the lit ground are counted in them.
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

// Sorts the screenshot's pixels: sky blue (blue clearly above red), the
// fog's grey-blue (near 0x8295A3), grass green and lit grey ground.
async function scenePixels(page, png) {
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let sky = 0;
    let fog = 0;
    let green = 0;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
      if (Math.abs(r - 0x82) < 14 && Math.abs(g - 0x95) < 14 && Math.abs(b - 0xa3) < 14) fog++;
      else if (b > r + 40 && b > 150) sky++;
      else if (g > r + 15 && g > b + 15 && g > 60) green++;
      else if (r > 60 && Math.abs(r - g) < 20 && Math.abs(g - b) < 24) lit++;
    }
    return { sky, fog, green, lit, total: pixels.length / 4 };
  }, png.toString('base64'));
}

// The viewport as a page screenshot: rendering the city in software can take
// longer per frame than an element screenshot waits for a steady layout.
async function viewportShot(page, name) {
  const box = await page.locator('#viewport').boundingBox();
  return page.screenshot({ path: outputPath(name), clip: box, timeout: 60_000 });
}

async function preview(page, pack) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector('body[data-boot="done"]', { timeout: 20_000 });
  await page.selectOption('#map-choice', pack);
  await page.click('#preview-map');
  await page.waitForSelector('body[data-map="shown"], body[data-map="failed"]', { timeout: 60_000 });
  assert.equal(await page.getAttribute('body', 'data-map'), 'shown', await page.textContent('#inspector'));
  await page.waitForTimeout(2000);
  return errors;
}

test('the test track previews with its sky, fog, grass and lit asphalt', async () => {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = await preview(page, 'maps/test_track.rpk');
  assert.equal(
    await page.textContent('#diagnostics'),
    'maps/test_track.rpk · 5/5 mesh sources · 1672 triangles · 5 groups · 0 objects',
  );
  assert.equal(await page.textContent('#inspector'), 'maps/test_track.rpk\nNo warnings.');
  const shot = await viewportShot(page, 'workbench-map-test-track.png');
  const pixels = await scenePixels(page, shot);
  assert.ok(pixels.sky > pixels.total * 0.02, `the sky dome shows (${JSON.stringify(pixels)})`);
  assert.ok(pixels.green > pixels.total * 0.02, `the grass shows (${JSON.stringify(pixels)})`);
  assert.ok(pixels.lit > pixels.total * 0.01, `lit asphalt and walls show (${JSON.stringify(pixels)})`);
  assert.ok(pixels.fog + pixels.sky + pixels.green + pixels.lit < pixels.total, 'not one flat colour');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the demo city previews its 20,000 placements as instanced groups', async () => {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = await preview(page, 'maps/demo_city.rpk');
  assert.equal(
    await page.textContent('#diagnostics'),
    'maps/demo_city.rpk · 16/16 mesh sources · 832 triangles · 47 groups · 20000 objects',
  );
  const shot = await viewportShot(page, 'workbench-map-demo-city.png');
  const pixels = await scenePixels(page, shot);
  assert.ok(pixels.fog > pixels.total * 0.01, `distant parts fade into the fog (${JSON.stringify(pixels)})`);
  assert.ok(pixels.lit > pixels.total * 0.02, `lit streets and buildings show (${JSON.stringify(pixels)})`);
  assert.ok(pixels.green > pixels.total * 0.002, `trees show (${JSON.stringify(pixels)})`);
  assert.deepEqual(errors, []);
  await page.close();
});
