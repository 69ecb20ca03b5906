// The OSD layer in headless Chromium on hand-made records of the core's
// form: boxes land where the percentages of the stage put them, alignment
// moves texts about their point, z decides what is in front whatever the
// order of creation, hidden elements do not show, images arrive as PNG blob
// URLs or show as missing, and a hit target's click, enter and leave and a
// slider's drag reach the core's side with view pixels.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { launchBrowser, outputPath } from './harness.mjs';
import { serveViewerPage } from './viewer_page_server.mjs';

const web = new URL('../../web/', import.meta.url).pathname;
const core = process.env.VELK_CORE_WASM ?? join(web, '..', 'build', 'native', 'core-wasm', 'engine', 'velk-core.wasm');

test('the OSD layer places, stacks and wires hand-made records in the browser', { timeout: 120_000 }, async () => {
  const css = readFileSync(join(web, 'styles', 'velk.css'), 'utf8');
  const server = await serveViewerPage({
    entry: new URL('osd_layer_page.ts', import.meta.url).pathname,
    core,
    out: outputPath('osd-layer-page'),
    body: `<style>${css}</style><body class="game"><div id="osd-layer"></div>`,
  });
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 1000 } });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(server.url);
    await page.waitForFunction(() => window.osdPage && window.osdPage.imageLoaded(1) && window.osdPage.imageLoaded(2), null, {
      timeout: 30_000,
    });
    await page.screenshot({ path: outputPath('osd-layer.png') });
    const box = (id) => page.evaluate((n) => window.osdPage.box(n), id);

    // 1. Boxes in percent of the stage (1000 x 562.5 at 218.75).
    assert.deepEqual(await box(1), [0, 218.75, 1000, 562.5]);
    assert.deepEqual(await box(2), [250, 359.38, 500, 281.25]);
    assert.deepEqual(await box(5), [100, 556.25, 200, 56.25]);

    // 2. A centred text is centred on its point; a right-aligned one ends at it.
    const [titleLeft, titleTop, titleWidth] = await box(3);
    assert.ok(Math.abs(titleLeft + titleWidth / 2 - 500) < 1, `title centre ${titleLeft + titleWidth / 2}`);
    assert.ok(Math.abs(titleTop - 275) < 1, `title top ${titleTop}`);
    const [endLeft, , endWidth] = await box(4);
    assert.ok(Math.abs(endLeft + endWidth - 900) < 1, `right end ${endLeft + endWidth}`);
    assert.equal(await page.evaluate(() => window.osdPage.style(3, 'font-size')), '24px');
    assert.equal(await page.evaluate(() => window.osdPage.style(3, 'color')), 'rgb(0, 255, 0)');
    assert.equal(await page.evaluate(() => window.osdPage.style(4, 'opacity')), '0.5');

    // 3. z decides what is in front: rectangle 9 (z 11, made later) is behind
    //    rectangle 2 (z 1000012); the hit target is in front of both.
    const topmost = (x, y) => page.evaluate(([a, b]) => window.osdPage.topmost(a, b), [x, y]);
    assert.equal(await topmost(500, 500), '2');
    assert.equal(await topmost(5, 230), '1');
    assert.equal(await topmost(150, 580), '5');
    await page.evaluate(() =>
      window.osdPage.apply([{ id: 9, kind: 'rect', left: 40, top: 40, width: 20, height: 20, z: 2000000, visible: true, image: 1, imageState: 'ready' }]),
    );
    assert.equal(await topmost(500, 500), '9');

    // 4. Hidden stays hidden; a failed image shows as missing.
    assert.equal(await page.evaluate(() => window.osdPage.shown(6)), false);
    assert.equal(await page.evaluate(() => window.osdPage.shown(3)), true);
    assert.equal(await page.evaluate(() => window.osdPage.imageState(8)), 'missing');

    // 5. The pointer on the hit target: enter, click, leave.
    await page.mouse.move(150, 580);
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(150, 700);
    // 6. A slider drag: press at x 650, moves, release at x 800.
    await page.mouse.move(650, 580);
    await page.mouse.down();
    for (const x of [680, 700, 720, 750]) await page.mouse.move(x, 580);
    await page.mouse.move(800, 800);
    await page.mouse.up();
    const sent = await page.evaluate(() => window.osdPage.sent());
    const pointer = sent.filter(([what, id]) => what === 'pointer' && id === 5).map(([, , kind]) => kind);
    assert.deepEqual(pointer, [1, 0, 2], JSON.stringify(sent));
    const slider = sent.filter(([what]) => what === 'slider');
    assert.deepEqual(slider[0], ['slider', 7, 0, 650], JSON.stringify(sent));
    assert.deepEqual(slider.at(-1), ['slider', 7, 2, 800], JSON.stringify(sent));
    // Moves are coalesced to at most one per frame, in order, between press and release.
    const moves = slider.slice(1, -1);
    assert.ok(moves.length >= 1 && moves.length <= 5, JSON.stringify(sent));
    for (const move of moves) assert.equal(move[2], 1);
    const xs = moves.map((move) => move[3]);
    assert.deepEqual([...xs].sort((a, b) => a - b), xs);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});
