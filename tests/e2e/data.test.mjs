// The game data layer in a real browser against the real host: the
// workbench lists the served catalogue, a picked folder works the same way,
// a missing catalogue asks for a folder, and files written through the
// virtual file system persist in IndexedDB across reloads, in order.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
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

function countFiles(folder) {
  let count = 0;
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    count += statSync(path).isDirectory() ? countFiles(path) : 1;
  }
  return count;
}

async function openWorkbench(url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForSelector('body[data-boot="done"]', { timeout: 20_000 });
  return { page, errors };
}

test('the workbench lists the catalogue the host serves and reads a pack from it', async () => {
  const { page, errors } = await openWorkbench(server.url);
  assert.equal(await page.textContent('#source-connection'), 'Local installation');
  assert.equal(await page.textContent('#source-status'), 'Catalog ready');
  // The core facts stay visible.
  assert.match(await page.textContent('#core-version'), /^\d+\.\d+\.\d+$/);
  const total = countFiles(demoGame);
  assert.match(await page.textContent('#catalogue-counts'), new RegExp(`· ${total} files$`));

  await page.click('button[data-filter="packages"]');
  const packs = await page.$$eval('#catalogue-list li', (items) => items.map((item) => item.dataset.path));
  assert.ok(packs.length > 0, 'the demo game has packs');
  assert.ok(packs.every((path) => path.toLowerCase().endsWith('.rpk')));
  await page.click(`#catalogue-list li[data-path="${packs[0]}"]`);
  await page.waitForFunction(() => /^RPAK 0x200 · \d+ entries · \d+ dependencies/.test(document.getElementById('inspector').textContent));
  await page.screenshot({ path: outputPath('workbench-catalogue.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a folder picked in the page becomes the catalogue', async () => {
  const { page, errors } = await openWorkbench(server.url);
  await page.setInputFiles('#open-folder', demoGame);
  await page.waitForFunction(() => document.getElementById('source-connection').textContent === 'Selected folder');
  assert.equal(await page.getAttribute('body', 'data-source'), 'folder');
  assert.match(await page.textContent('#catalogue-counts'), new RegExp(`· ${countFiles(demoGame)} files$`));
  await page.click('button[data-filter="packages"]');
  const first = await page.$eval('#catalogue-list li', (item) => item.dataset.path);
  await page.click(`#catalogue-list li[data-path="${first}"]`);
  await page.waitForFunction(() => document.getElementById('inspector').textContent.startsWith('RPAK 0x200'));
  assert.deepEqual(errors, []);
  await page.close();
});

test('files written through the virtual file system survive a reload, in the order they were written', async () => {
  const { page } = await openWorkbench(server.url);
  await page.evaluate(async () => {
    const fs = await window.velkWorkbench.openFileSystem();
    const bytes = (text) => new TextEncoder().encode(text);
    fs.indexOriginalPath('save/e2e/original');
    fs.write('Save/E2E/Kept', bytes('kept'));
    fs.write('save/e2e/gone', bytes('gone'));
    fs.delete('save/e2e/gone');
    fs.delete('save/e2e/original');
    // Many quick writes of one file: the store must end with the last.
    for (let i = 1; i <= 40; i++) fs.write('save/e2e/order', bytes(String(i)));
    await fs.flush();
  });
  await page.reload();
  await page.waitForSelector('body[data-boot="done"]', { timeout: 20_000 });
  const state = await page.evaluate(async () => {
    const fs = await window.velkWorkbench.openFileSystem();
    fs.indexOriginalPath('save/e2e/original');
    const text = (bytes) => (bytes === null ? null : new TextDecoder().decode(bytes));
    return {
      kept: text(fs.read('save/e2e/kept')),
      order: text(fs.read('SAVE\\e2e\\order')),
      gone: fs.exists('save/e2e/gone'),
      goneShadowed: fs.shadows('save/e2e/gone'),
      original: fs.exists('save/e2e/original'),
      originalShadowed: fs.shadows('save/e2e/original'),
      entries: fs.overlayEntries().filter(([path]) => path.startsWith('save/e2e/')),
    };
  });
  assert.deepEqual(state, {
    kept: 'kept',
    order: '40',
    gone: false,
    goneShadowed: true,
    original: false,
    originalShadowed: true,
    entries: [
      ['save/e2e/gone', false],
      ['save/e2e/kept', true],
      ['save/e2e/order', true],
      ['save/e2e/original', false],
    ],
  });
  // The database holds exactly what the store wrote: keys and array buffers, null for deletions.
  const stored = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open('velk-virtual-files', 1);
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const get = request.result.transaction('files').objectStore('files').get('save/e2e/kept');
          get.onsuccess = () => resolve(get.result instanceof ArrayBuffer ? new TextDecoder().decode(get.result) : String(get.result));
        };
      }),
  );
  assert.equal(stored, 'kept');
  await page.close();
});

test('without a game folder the page asks for one', async () => {
  const empty = mkdtempSync(join(tmpdir(), 'velk-no-game-'));
  const saved = { ...process.env };
  process.env.XDG_CONFIG_HOME = empty;
  process.env.HOME = empty;
  delete process.env.VELK_GAME_ROOT;
  const bare = await startServer(['--game', empty]);
  for (const key of Object.keys(process.env)) if (!(key in saved)) delete process.env[key];
  Object.assign(process.env, saved);
  try {
    const { page } = await openWorkbench(bare.url);
    assert.equal(await page.textContent('#source-connection'), 'Select game folder');
    assert.equal(await page.textContent('#source-status'), 'No catalog');
    assert.match(
      await page.textContent('#source-details'),
      /^Game catalog unavailable\. Select an installed game with Open game folder\. \S/,
    );
    await page.close();
  } finally {
    bare.stop();
  }
});
