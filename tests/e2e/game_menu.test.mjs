// The demo game's main menu in the game page: the real host (`velk --serve`)
// serves the demo game to headless Chromium, whose core runs the menu's
// scripts; the page draws the OSD the core describes. The menu is drawn
// (title in two fonts, button images from PTX and DDS files, the pointer),
// a click on a button runs its script, dragging the options' slider changes
// the value the script reports, typed text reaches the options' text field,
// Escape (a hotkey of the scripts) returns to the main menu, and the menu
// video plays behind it all.
// It runs once the demo's Init builds the menu (`new FrontMenu( world )`),
// which needs the engine's OSD and input natives.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { demoGame, gameConsoleLines, launchBrowser, outputPath, startServer, waitForGameConsole } from './harness.mjs';

const START_UP_MS = 60_000;

let browser;
let server;

before(async () => {
  browser = await launchBrowser();
  server = await startServer(['--game', demoGame]);
});

after(async () => {
  await browser?.close();
  server?.stop();
});

async function openMenu() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(new URL('game', server.url).href);
  await waitForGameConsole(page, 'menu: shown', START_UP_MS);
  // The menu's texts and images are on the page once the core has placed them.
  await page.waitForFunction(
    () => [...document.querySelectorAll('#osd-layer .osd-text')].some((text) => text.textContent === 'NIGHTCURB'),
    null,
    { timeout: START_UP_MS },
  );
  return { page, errors };
}

// A shown hit target by its accessible name.
const hit = (page, label) => page.locator(`#osd-layer button.osd-hit[aria-label="${label}"]:visible`);

test('the demo main menu is drawn by its scripts: title in two fonts, button images, pointer', async () => {
  const { page, errors } = await openMenu();
  // Every image the menu shows has arrived as a PNG blob (the three buttons
  // from PTX and DDS files, the logo, the pointer).
  await page.waitForFunction(
    () => {
      const images = [...document.querySelectorAll('#osd-layer img.osd-rect')].filter((image) => getComputedStyle(image).display !== 'none');
      return images.length >= 5 && images.every((image) => image.complete && image.naturalWidth > 0 && image.src.startsWith('blob:'));
    },
    null,
    { timeout: START_UP_MS },
  );
  await page.screenshot({ path: outputPath('game-menu.png') });
  const texts = await page.evaluate(() =>
    [...document.querySelectorAll('#osd-layer .osd-text')]
      .filter((text) => getComputedStyle(text).display !== 'none')
      .map((text) => ({ text: text.textContent, size: getComputedStyle(text).fontSize })),
  );
  const sizeOf = (wanted) => texts.find((text) => text.text === wanted)?.size;
  assert.equal(sizeOf('NIGHTCURB'), '40px', JSON.stringify(texts));
  assert.equal(sizeOf('a VELK demo evening in Harbor'), '15px', JSON.stringify(texts));
  for (const label of ['Race', 'Options', 'Garage']) {
    assert.equal(await hit(page, label).count(), 1, `the ${label} button`);
    assert.ok(texts.some((text) => text.text === label && text.size === '24px'), `the ${label} caption`);
  }
  // The options screen is not on screen yet.
  assert.equal(await hit(page, 'Volume').count(), 0);
  // The pointer image is one of the rectangles, in front of everything else.
  const stacking = await page.evaluate(() =>
    [...document.querySelectorAll('#osd-layer img.osd-rect')].map((image) => Number(getComputedStyle(image).zIndex)),
  );
  assert.ok(Math.max(...stacking) >= 127_000_000, `the pointer's depth: ${stacking}`);
  assert.deepEqual(errors, []);
  await page.close();
});

// The colour of one pixel of the page, as [r, g, b].
async function pixelAt(page, x, y) {
  const png = await page.screenshot({ clip: { x: Math.round(x), y: Math.round(y), width: 1, height: 1 } });
  return page.evaluate(async (bytes) => {
    const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
    const context = new OffscreenCanvas(1, 1).getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  }, [...png]);
}

test('the half-transparent PTX race button shows the background through it', async () => {
  const { page, errors } = await openMenu();
  const race = await hit(page, 'Race').boundingBox();
  // A point of the button's body, left of its caption.
  const x = race.x + race.width * 0.2;
  const y = race.y + race.height * 0.5;
  const imageId = await page.waitForFunction(
    ([px, py]) => {
      const image = [...document.querySelectorAll('#osd-layer img.osd-rect')].find((each) => {
        const box = each.getBoundingClientRect();
        return getComputedStyle(each).display !== 'none' && box.left < px && box.right > px && box.top < py && box.bottom > py && box.width < 600;
      });
      return image?.complete && image.naturalWidth > 0 ? image.dataset.osdId : null;
    },
    [x, y],
    { timeout: START_UP_MS },
  );
  const id = await imageId.jsonValue();
  // Only the button's image stays, over a backdrop of a known colour.
  const backdrop = (colour) =>
    page.evaluate(
      ([keep, fill]) => {
        const stage = document.querySelector('#osd-layer .osd-stage');
        stage.style.background = fill;
        for (const element of stage.querySelectorAll('[data-osd-id]')) {
          if (element.dataset.osdId !== keep) element.style.visibility = 'hidden';
        }
      },
      [id, colour],
    );
  await backdrop('rgb(0, 255, 0)');
  const overGreen = await pixelAt(page, x, y);
  await backdrop('rgb(255, 0, 255)');
  const overMagenta = await pixelAt(page, x, y);
  // Half of the backdrop shows through: the two differ by about half of the
  // backdrops' difference (255 on every channel), in opposite directions.
  const through = [overMagenta[0] - overGreen[0], overGreen[1] - overMagenta[1], overMagenta[2] - overGreen[2]].map((d) => d / 255);
  for (const share of through) assert.ok(share > 0.35 && share < 0.65, `share of the backdrop: ${through} (${overGreen} / ${overMagenta})`);
  // The button's own colour is there too: red above what the backdrop alone gives.
  assert.ok(overGreen[0] > 40, `the button's red over green: ${overGreen}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('clicking a menu button runs its script, and the options slider reports the value it is dragged to', async () => {
  const { page, errors } = await openMenu();
  await hit(page, 'Race').click();
  await waitForGameConsole(page, 'menu: Race clicked', START_UP_MS);

  await hit(page, 'Options').click();
  await waitForGameConsole(page, 'menu: Options clicked', START_UP_MS);
  const slider = hit(page, 'Volume');
  await slider.waitFor({ timeout: START_UP_MS });
  assert.equal(await hit(page, 'Race').count(), 0, 'the main menu made way for the options');
  const box = await slider.boundingBox();
  const y = box.y + box.height / 2;
  // From the middle of the track to beyond its right end, then back to a quarter.
  await page.mouse.move(box.x + box.width / 2, y);
  await page.mouse.down();
  for (let step = 1; step <= 6; step++) await page.mouse.move(box.x + box.width / 2 + (step * box.width) / 8, y);
  await page.mouse.up();
  await waitForGameConsole(page, 'options: volume 1.00', START_UP_MS);
  await page.mouse.move(box.x + box.width / 4, y);
  await page.mouse.down();
  await page.mouse.up();
  await page.waitForFunction(
    () => {
      const volumes = window.velkGame.consoleLines().filter((line) => line.includes('options: volume '));
      const last = Number(volumes.at(-1)?.split('options: volume ')[1]);
      return last > 0.1 && last < 0.4;
    },
    null,
    { timeout: START_UP_MS },
  );
  const readout = await page.evaluate(() =>
    [...document.querySelectorAll('#osd-layer .osd-text')].map((text) => text.textContent).find((text) => /^\d\.\d\d$/.test(text)),
  );
  const reported = (await gameConsoleLines(page)).filter((line) => line.includes('options: volume ')).at(-1).split('options: volume ')[1];
  assert.equal(readout, reported, 'the slider shows the value it reports');
  await page.screenshot({ path: outputPath('game-menu-options.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('the menu video plays behind the menu', async () => {
  const { page, errors } = await openMenu();
  await waitForGameConsole(page, 'menu: video playing', START_UP_MS);
  const video = page.locator('#osd-layer video.osd-video');
  await video.waitFor({ state: 'attached', timeout: START_UP_MS });
  assert.match(await video.getAttribute('src'), /^\/api\/game\/video\?path=data%2FFmv%2Fbackground_motion\.avi$/);
  assert.deepEqual(await video.evaluate((element) => [element.muted, element.loop]), [true, true]);
  const first = await page.waitForFunction(() => document.querySelector('#osd-layer video')?.currentTime > 0, null, { timeout: START_UP_MS });
  await first.dispose();
  const at = await video.evaluate((element) => element.currentTime);
  // The video loops: progress is measured around the loop, so that a start
  // sampled near the end still sees the time move on after it wraps.
  await page.waitForFunction(
    (start) => {
      const element = document.querySelector('#osd-layer video');
      const length = element.duration;
      const moved = element.currentTime - start;
      return Number.isFinite(length) && length > 0 ? (moved + length) % length > 0.2 : moved > 0.2;
    },
    at,
    { timeout: 20_000 },
  );
  // Behind every other element of the menu.
  const depths = await page.evaluate(() =>
    [...document.querySelectorAll('#osd-layer [data-osd-id]')].map((element) => ({
      video: element.tagName === 'VIDEO',
      z: Number(getComputedStyle(element).zIndex),
    })),
  );
  const videoZ = depths.find((entry) => entry.video).z;
  assert.ok(depths.filter((entry) => !entry.video).every((entry) => entry.z > videoZ), JSON.stringify(depths));
  assert.deepEqual(errors, []);
  await page.close();
});

test('typed text reaches the driver field, and Escape returns to the main menu', async () => {
  const { page, errors } = await openMenu();
  await hit(page, 'Options').click();
  await hit(page, 'Driver').waitFor({ timeout: START_UP_MS });
  await hit(page, 'Driver').click();
  // "Rook", then X, Backspace, "ie" and Enter: the script reports the text.
  await page.keyboard.type('X');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('ie');
  await page.keyboard.press('Enter');
  await waitForGameConsole(page, 'options: driver Rookie', START_UP_MS);
  const field = await page.evaluate(() => [...document.querySelectorAll('#osd-layer .osd-text')].some((text) => text.textContent === 'Rookie'));
  assert.ok(field, 'the field shows the typed text');
  // Hotkeys read the keys every 50 ms: held as a person holds a key.
  await page.keyboard.down('Escape');
  await page.waitForTimeout(200);
  await page.keyboard.up('Escape');
  await waitForGameConsole(page, 'menu: back to the main menu', START_UP_MS);
  await hit(page, 'Race').waitFor({ timeout: START_UP_MS });
  await page.waitForFunction(() => !document.querySelector('#osd-layer button.osd-hit[aria-label="Volume"]')?.checkVisibility(), null, {
    timeout: START_UP_MS,
  });
  assert.deepEqual(errors, []);
  await page.close();
});
