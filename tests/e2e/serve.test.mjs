// The real host serving the real pages to a real browser.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { gameViewColours, launchBrowser, outputPath, startServer } from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.stop();
});

test('the workbench shows what the WebAssembly core computes', async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForSelector('body[data-core="ready"]', { timeout: 20_000 });
  assert.match(await page.textContent('#core-version'), /^\d+\.\d+\.\d+$/);
  assert.equal(await page.textContent('#core-answer'), 'VELK € é ™');
  await page.screenshot({ path: outputPath('workbench.png') });
  assert.deepEqual(errors, []);
});

test('the game page loads and draws its 3D view', async () => {
  const page = await browser.newPage({ viewport: { width: 800, height: 450 } });
  await page.goto(new URL('game', server.url).href);
  await page.waitForSelector('html[data-mode="game"][data-state="loaded"]', { timeout: 20_000 });
  const colours = (await gameViewColours(page)).distinct;
  await page.screenshot({ path: outputPath('game-page.png') });
  assert.ok(colours > 20, `the 3D view shows a lit scene (${colours} colours sampled)`);
});

test('a request naming a foreign host is refused', async () => {
  const { request } = await import('node:http');
  const status = await new Promise((resolve, reject) => {
    const url = new URL(server.url);
    request({ host: url.hostname, port: url.port, path: '/', headers: { Host: 'evil.example' } }, (response) => {
      response.resume();
      resolve(response.statusCode);
    })
      .on('error', reject)
      .end();
  });
  assert.equal(status, 403);
});
