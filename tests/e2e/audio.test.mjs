// The game's sound in headless Chromium (autoplay allowed by a switch, as a
// user gesture would): the demo's jukebox script chooses the menu set, the
// page streams its first track from the host, the core reads the track's
// ID3 title from the Range-read head of the file and the script reports
// it, and the analyser on the output hears a signal.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { demoGame, launchBrowser, startServer, waitForGameConsole } from './harness.mjs';

const START_UP_MS = 60_000;

let browser;
let server;

before(async () => {
  browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required']);
  server = await startServer(['--game', demoGame]);
});

after(async () => {
  await browser?.close();
  server?.stop();
});

test('the menu music plays with the title from its ID3 tag', async () => {
  const page = await browser.newPage({ viewport: { width: 960, height: 540 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const ranges = [];
  page.on('request', (request) => {
    if (request.url().includes('/api/game/file') && request.headers().range) ranges.push(request.headers().range);
  });
  await page.goto(new URL('game', server.url).href);
  await waitForGameConsole(page, 'music: 3 tracks in the menu set', START_UP_MS);
  // The jukebox's horn effect (SfxRef.nplay on sound.rpk's resource 21) has a voice.
  await waitForGameConsole(page, 'sound: horn playing', START_UP_MS);
  // The forged MP3's tag names it differently from its file name (01_harbor_lights.mp3).
  await waitForGameConsole(page, 'music: now playing Harbor Lights (Demo Theme)', START_UP_MS);
  const state = await page.evaluate(() => window.velkGame.musicState());
  assert.equal(state.path, 'music/main_menu/01_harbor_lights.mp3');
  assert.equal(state.artist, 'VELK Forge');
  assert.equal(state.album, 'Demo Nights');
  assert.ok(ranges.includes('bytes=0-65535'), `tag read with a Range request: ${ranges.join(', ')}`);

  // The output's analyser hears the music.
  await page.waitForFunction(() => window.velkGame.audioPeak() > 0.01, null, { timeout: 20_000 });
  const playing = await page.evaluate(() => window.velkGame.musicState());
  assert.equal(playing.playing, true);
  assert.equal(playing.blocked, false);
  assert.deepEqual(errors, []);
});

test('the workbench music panel plays, skips and sets the volume', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector('body[data-boot="done"]', { timeout: 20_000 });
  const panel = page.getByRole('region', { name: 'Music' });
  await panel.getByRole('button', { name: 'Play' }).click();
  await page.waitForFunction(() => window.velkWorkbench.musicState()?.title === 'Harbor Lights (Demo Theme)', null, {
    timeout: 20_000,
  });
  await page.waitForFunction(() => window.velkWorkbench.audioPeak() > 0.01, null, { timeout: 20_000 });
  await panel.getByRole('button', { name: 'Next' }).click();
  await page.waitForFunction(() => window.velkWorkbench.musicState()?.index === 1, null, { timeout: 5_000 });
  // The OGG track has no ID3 tag: its title comes from the file name.
  assert.equal(await page.locator('.music-now-playing').textContent(), '2/3 02 night drive');
  await panel.getByRole('button', { name: 'Previous' }).click();
  await panel.getByRole('button', { name: 'Previous' }).click();
  await page.waitForFunction(() => window.velkWorkbench.musicState()?.index === 2, null, { timeout: 5_000 });
  await panel.getByLabel('Volume').fill('0.2');
  await page.waitForFunction(() => window.velkWorkbench.musicState()?.volume === 0.2, null, { timeout: 5_000 });
  assert.equal(await page.locator('audio[data-velk-music]').evaluate((audio) => audio.volume), 0.2);
  await panel.getByLabel('Game sounds').fill('0.5');
  await page.waitForFunction(() => window.velkWorkbench.musicState()?.gameLevel === 0.5, null, { timeout: 5_000 });
  assert.deepEqual(errors, []);
});
