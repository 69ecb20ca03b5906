// Input in the pages: the game page forwards typed keys and a hotkey's key
// to the game's scripts, and the workbench's main menu preview runs the
// demo's MainMenu.java: five items, Right twice selects the last, Enter
// reports its command, Escape closes the menu.
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { demoGame, launchBrowser, outputPath, startServer } from './harness.mjs';

const START_UP_MS = 60_000;

let browser;
const servers = [];

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  for (const server of servers) server.stop();
});

async function serve(game) {
  const server = await startServer(['--game', game]);
  servers.push(server);
  return server;
}

// The demo game with a start-up of its own: a Keys object watches Escape
// with a hotkey and, when it fires, reports the characters typed so far.
function gameWithKeys() {
  const folder = mkdtempSync(join(tmpdir(), 'velk-input-'));
  cpSync(demoGame, folder, { recursive: true });
  writeFileSync(
    join(folder, 'sl/scripts/game/src/Init.java'),
    `package java.game;
import java.lang.*;
public class Init
{
	public static Keys	keys;

	public Init( int mode )
	{
		keys = new Keys();
		System.log( "keys ready" );
	}
}
`,
  );
  writeFileSync(
    join(folder, 'sl/scripts/game/src/Keys.java'),
    `package java.game;
import java.lang.*;
import java.util.resource.*;
import java.io.*;
public class Keys extends GameType
{
	public Hotkey	escape;

	public Keys()
	{
		createNativeInstance();
		setEventMask( 0x100000 );
		escape = new Hotkey( "escape" );
		Input.createHotkey( 1, 2, escape, this, null, 1 );
	}

	public void handleEvent( GameRef source, int type, Object hotkey )
	{
		String typed = "";
		int key = Input.lastKey();
		while( key != 0 )
		{
			typed = typed + (key >> 16) + ",";
			key = Input.lastKey();
		}
		System.log( "escape: typed " + typed + " state " + escape.state );
	}
}
`,
  );
  mkdirSync(join(folder, 'system/scripts/io/src'), { recursive: true });
  writeFileSync(
    join(folder, 'system/scripts/io/src/Hotkey.java'),
    `package java.io;
public class Hotkey
{
	public int	state;
	public String	name;

	public Hotkey( String name )
	{
		this.name = name;
	}
}
`,
  );
  return folder;
}

test('typed keys and a hotkey reach the game scripts from the page', async () => {
  const server = await serve(gameWithKeys());
  const page = await browser.newPage({ viewport: { width: 800, height: 450 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(new URL('game', server.url).href);
  const lines = () => page.evaluate(() => window.velkGame?.consoleLines() ?? []);
  try {
    await page.waitForFunction(() => (window.velkGame?.consoleLines() ?? []).some((l) => l.includes('Init.java completed')), null, {
      timeout: START_UP_MS,
    });
  } catch (error) {
    throw new Error(`start-up did not complete:\n${(await lines()).join('\n')}`);
  }
  await page.waitForTimeout(200);
  await page.keyboard.type('abc');
  // Hotkeys read the keys every 50 ms: held as a person holds a key.
  await page.keyboard.down('Escape');
  await page.waitForTimeout(200);
  await page.keyboard.up('Escape');
  try {
    await page.waitForFunction(() => (window.velkGame?.consoleLines() ?? []).some((l) => l.includes('escape: typed')), null, {
      timeout: 10_000,
    });
  } catch (error) {
    throw new Error(`the hotkey did not fire:\n${(await lines()).join('\n')}`);
  }
  const line = (await lines()).find((l) => l.includes('escape: typed'));
  assert.match(line, /escape: typed 97,98,99,27, state 1$/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the workbench main menu preview: five items, Right twice selects the last, Enter reports its command', async () => {
  const server = await serve(demoGame);
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const reported = [];
  page.on('console', (message) => reported.push(message.text()));
  await page.goto(server.url);
  await page.waitForSelector('body[data-boot="done"]', { timeout: 20_000 });
  await page.click('#main-menu');
  await page.waitForSelector('.menu-preview', { timeout: 10_000 });

  const items = page.locator('.menu-item');
  assert.equal(await items.count(), 5);
  // Every picture of the menu is the game's own, each decoded to a picture
  // the page shows: the background, centre line, logos, arrows and items.
  const pictures = await page.evaluate(() =>
    [...document.querySelectorAll('.menu-preview [data-image]')].map((element) => ({
      image: element.dataset.image,
      url: getComputedStyle(element).backgroundImage,
    })),
  );
  assert.ok(pictures.length >= 6 + 5, JSON.stringify(pictures));
  for (const picture of pictures) assert.match(picture.url, /^url\("blob:/, JSON.stringify(picture));
  const itemPictures = await items.evaluateAll((buttons) => buttons.map((button) => button.dataset.image));
  assert.deepEqual(
    itemPictures,
    ['frontend:49185', 'frontend:49187', 'frontend:49188', 'frontend:49191', 'frontend:49193'],
    'the selected item (Garage) shows its active picture, the others their disabled ones',
  );
  // A picture loads: its pixels reach the page (the decoded size is known).
  const size = await page.evaluate(async () => {
    const url = getComputedStyle(document.querySelector('.menu-item[aria-current="true"]')).backgroundImage.slice(5, -2);
    const bitmap = await createImageBitmap(await (await fetch(url)).blob());
    return [bitmap.width, bitmap.height];
  });
  assert.deepEqual(size, [128, 32]);
  const selected = () => page.locator('.menu-item[aria-current="true"]').getAttribute('aria-label');
  assert.equal(await selected(), 'Garage');
  for (let i = 0; i < 2; i++) {
    await page.keyboard.press('ArrowRight');
    await page.waitForTimeout(250); // one glide
  }
  assert.equal(await selected(), 'Quit');
  await page.keyboard.press('ArrowRight');
  await page.waitForTimeout(250);
  assert.equal(await selected(), 'Quit', 'a third Right keeps the last item');
  await page.screenshot({ path: outputPath('main-menu-preview.png') });

  await page.keyboard.press('Enter');
  await page.waitForSelector('body[data-menu-command="5"]', { timeout: 5_000 });
  assert.equal(await page.textContent('#diagnostics'), 'Main menu: Quit (command 5)');
  assert.ok(reported.includes('Main menu: Quit (command 5)'), reported.join('\n'));

  // The previous-item arrow and Escape.
  await page.click('button[aria-label="Previous item"]');
  await page.waitForTimeout(250);
  assert.equal(await selected(), 'Options');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.menu-preview', { state: 'detached', timeout: 5_000 });
  assert.equal(await page.textContent('#diagnostics'), 'Main menu preview closed');
  assert.deepEqual(errors, []);
  await page.close();
});
