// The workbench assembles the Rovuda from its parts: the car drawn in the
// viewport (body paint and wheels where they belong), the parts panel with
// the whole tree, a part lit when its row is selected, and the engine's dyno
// plot with the maxima the command line computes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { demoGame, launchBrowser, outputPath, startServer, velkBinary } from './harness.mjs';

const velkTool = path.resolve(path.dirname(velkBinary), '../tools/velk-tool/velk-tool');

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

// Sorts a PNG's pixels into the kinds the car shows, with where each kind lies:
// the blue paint, the rims' bright neutral metal, and the orange of a lit part.
async function carPixels(page, png) {
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const kind = () => ({ count: 0, sumY: 0, minY: Infinity, maxY: -Infinity });
    const kinds = { paint: kind(), rim: kind(), lit: kind() };
    const add = (k, y) => {
      k.count++;
      k.sumY += y;
      k.minY = Math.min(k.minY, y);
      k.maxY = Math.max(k.maxY, y);
    };
    for (let i = 0; i < pixels.length; i += 4) {
      const y = Math.floor(i / 4 / bitmap.width);
      const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
      if (b > 90 && b > r * 2 && b > g * 1.3) add(kinds.paint, y);
      if (r > 150 && Math.abs(r - g) < 10 && b - r >= -4 && b - r < 24) add(kinds.rim, y);
      if (r > 140 && r > b + 40 && g > 40) add(kinds.lit, y);
    }
    for (const k of Object.values(kinds)) k.meanY = k.count ? k.sumY / k.count : NaN;
    return { ...kinds, width: bitmap.width, height: bitmap.height };
  }, png.toString('base64'));
}

// Counts the pixels of a canvas that are near a colour.
async function canvasColour(page, selector, [r0, g0, b0]) {
  return page.$eval(
    selector,
    (canvas, [r0, g0, b0]) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let count = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (Math.abs(data[i] - r0) + Math.abs(data[i + 1] - g0) + Math.abs(data[i + 2] - b0) < 40) count++;
      }
      return count;
    },
    [r0, g0, b0],
  );
}

test('"Assemble Rovuda" shows the car, its parts tree, a lit selected part and the dyno plot', async () => {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector('body[data-boot="done"]', { timeout: 20_000 });

  await page.click('#assemble-rovuda');
  await page.waitForSelector('body[data-car="shown"]', { timeout: 60_000 });
  const tree = JSON.parse(execFileSync(velkTool, ['assemble', '--game', demoGame, 'cars/racers/Rovuda.rpk', '6']).toString());
  assert.equal(await page.textContent('#diagnostics'), `Rovuda · ${tree.partCount} parts · 0 warnings`);

  // The parts panel: one row per part of the tree, in tree order, with slot, alias, pack:id and condition.
  const rows = await page.$$eval('#car-parts li.car-part', (items) =>
    items.map((item) => [...item.children].map((cell) => cell.textContent)),
  );
  const expected = [];
  const visit = (part) => {
    expected.push([part.parentSlot === undefined ? 'root' : `slot ${part.parentSlot}`, part.alias, `${part.pack}:${part.id}`, '100%']);
    part.children.forEach(visit);
  };
  visit(tree.root);
  assert.equal(rows.length, tree.partCount);
  assert.deepEqual(rows, expected);

  // The car: blue paint over the middle of the view, the rims below the body's middle.
  await page.waitForTimeout(1500);
  const shot = await page.locator('#viewport').screenshot({ path: outputPath('workbench-car.png') });
  const view = await carPixels(page, shot);
  const summary = JSON.stringify(view);
  assert.ok(view.paint.count > view.width * view.height * 0.04, `the body paint covers the car (${summary})`);
  assert.ok(view.paint.meanY > view.height * 0.25 && view.paint.meanY < view.height * 0.75, `the body sits mid-view (${summary})`);
  assert.ok(view.rim.count > 150, `the rims show (${summary})`);
  assert.ok(view.rim.meanY > view.paint.meanY, `the wheels sit below the body's middle (${summary})`);
  assert.ok(view.lit.count < 50, `nothing is lit before a part is selected (${summary})`);

  // Selecting the hood lights it, above the wheels; selecting it again puts it out.
  await page.click('#car-parts li.car-part:has-text("Rovuda hood")');
  assert.equal(await page.getAttribute('#car-parts li.car-part:has-text("Rovuda hood")', 'aria-selected'), 'true');
  await page.waitForTimeout(500);
  const lit = await carPixels(page, await page.locator('#viewport').screenshot({ path: outputPath('workbench-car-hood.png') }));
  assert.ok(lit.lit.count > 300, `the hood is lit (${JSON.stringify(lit.lit)})`);
  assert.ok(lit.lit.meanY < view.rim.meanY, `the lit hood is above the wheels (${JSON.stringify(lit.lit)})`);
  await page.click('#car-parts li.car-part:has-text("Rovuda hood")');
  await page.waitForTimeout(500);
  const unlit = await carPixels(page, await page.locator('#viewport').screenshot());
  assert.ok(unlit.lit.count < 50, `the hood is out again (${JSON.stringify(unlit.lit)})`);

  // The dyno plot: both curves drawn, the maxima those of the command line's table.
  await page.waitForSelector('body[data-dyno="drawn"]', { timeout: 60_000 });
  const dyno = JSON.parse(execFileSync(velkTool, ['dyno', '--game', demoGame, 'cars/racers/Rovuda.rpk', '6']).toString());
  assert.equal(
    await page.textContent('#car-dyno-caption'),
    `Dyno ${dyno.part}: ${dyno.maxTorque.toFixed(1)} N·m at ${dyno.torqueRpm} rpm, ${dyno.maxHp.toFixed(1)} hp at ${dyno.hpRpm} rpm`,
  );
  assert.ok((await canvasColour(page, '#car-dyno', [0x4f, 0xb3, 0xff])) > 300, 'the torque curve is drawn');
  assert.ok((await canvasColour(page, '#car-dyno', [0xff, 0x7a, 0x3d])) > 300, 'the power curve is drawn');
  await page.locator('#car-dyno').screenshot({ path: outputPath('workbench-car-dyno.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('"Create in world" on the car pack of the catalogue shows the same car', async () => {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector('body[data-boot="done"]', { timeout: 20_000 });

  await page.click('#catalogue-list li[data-path="cars/racers/Rovuda.rpk"]');
  const create = page.locator('#car-create button', { hasText: 'Create in world: Rovuda' });
  await create.waitFor({ timeout: 30_000 });
  assert.equal(await page.locator('#car-create button').count(), 1, 'only the car resource is offered, not its parts');
  await create.click();
  await page.waitForSelector('body[data-car="shown"]', { timeout: 60_000 });
  assert.match(await page.textContent('#diagnostics'), /^Rovuda · 36 parts · 0 warnings$/);
  assert.equal(await page.locator('#car-parts li.car-part').count(), 36);
  assert.deepEqual(errors, []);
  await page.close();
});
