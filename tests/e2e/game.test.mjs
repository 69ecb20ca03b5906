// The running game in the game page: the real host (`velk --serve`) serves
// the demo game to headless Chromium, whose page runs the game's start-up
// in the WebAssembly core. The script console reports the start-up, the
// demo's render instance is drawn, a start-up that calls a native nobody
// implements names the script's declaration, and System.exit() either ends
// the host or, when the host does not answer, shows the exit notice.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { demoGame, gameViewColours, gameConsoleLines, launchBrowser, outputPath, startServer, waitForGameConsole } from './harness.mjs';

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

// A copy of the demo game whose start-up script is replaced.
function gameWithInit(source) {
  const folder = mkdtempSync(join(tmpdir(), 'velk-game-'));
  cpSync(demoGame, folder, { recursive: true });
  writeFileSync(join(folder, 'sl/scripts/game/src/Init.java'), source);
  return folder;
}

async function serve(game) {
  const server = await startServer(['--game', game]);
  servers.push(server);
  return server;
}

async function openGame(server) {
  const page = await browser.newPage({ viewport: { width: 800, height: 450 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(new URL('game', server.url).href);
  await page.waitForSelector('html[data-mode="game"][data-state="loaded"]', { timeout: 20_000 });
  return { page, errors };
}

test('the game page runs the demo start-up and draws its render instance', async () => {
  const server = await serve(demoGame);
  const { page, errors } = await openGame(server);
  await waitForGameConsole(page, 'Init.java completed', START_UP_MS);
  const startupMs = await page.evaluate(() => window.velkGame.startupMs());
  assert.ok(startupMs > 0, 'the start-up time is measured');
  console.log(`WebAssembly start-up in the page: ${startupMs.toFixed(0)} ms to "Init.java completed"`);
  const lines = await gameConsoleLines(page);
  assert.ok(
    lines.some((line) => /^\[\d\d:\d\d:\d\d\] INFO {2}Entry: sl\/scripts\/game\/src\/Init\.java → new Init\(0\)$/.test(line)),
    lines.join('\n'),
  );
  // The emblem goes once the game's mesh is on screen.
  await page.waitForFunction(() => window.velkGame?.idleShown() === false, null, { timeout: START_UP_MS });
  assert.ok((await page.evaluate(() => window.velkGame.instanceCount())) >= 1);
  const off = (await gameViewColours(page)).offBackground;
  await page.screenshot({ path: outputPath('game-running.png') });
  assert.ok(off > 500, `the demo's render instance covers more than 500 pixels (${off})`);
  assert.deepEqual(errors, []);
  // Backquote toggles the console.
  const open = () => page.evaluate(() => document.getElementById('script-console').dataset.open);
  const before = await open();
  await page.keyboard.press('Backquote');
  assert.notEqual(await open(), before);
  // "Restart Java" disposes the game runtime and runs the start-up again.
  if ((await open()) !== 'true') await page.keyboard.press('Backquote');
  await page.click('#restart-java');
  await page.waitForFunction(
    () => window.velkGame.consoleLines().filter((line) => line.endsWith('INFO  Init.java completed')).length === 2,
    null,
    { timeout: START_UP_MS },
  );
  await page.waitForFunction(() => window.velkGame.idleShown() === false, null, { timeout: START_UP_MS });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a start-up that calls a missing native names the declaration in the script', async () => {
  const game = gameWithInit(`package java.game;

import java.lang.*;

public class Init
{
	public native void warpDrive( int speed );

	public Init( int mode )
	{
		warpDrive( 9 );
	}
}
`);
  const { page } = await openGame(await serve(game));
  await waitForGameConsole(page, 'Native declaration:', START_UP_MS);
  const lines = (await gameConsoleLines(page)).join('\n');
  assert.match(lines, /ERROR {2}[^\n]*Java native implementation missing: java\.game\.Init\.warpDrive\(/);
  assert.match(lines, /Native declaration: sl\/scripts\/game\/src\/Init\.java:7/);
  assert.match(lines, /> public native void warpDrive\( int speed \);/);
  // An error line opens the console in game mode.
  assert.equal(await page.evaluate(() => document.getElementById('script-console').dataset.open), 'true');
  await page.close();
});

const exitingInit = `package java.game;

import java.lang.*;

public class Init
{
	public Init( int mode )
	{
		System.exit();
	}
}
`;

test('System.exit() the host does not answer shows that the game has exited', async () => {
  const { page } = await (async () => {
    const server = await serve(gameWithInit(exitingInit));
    const page = await browser.newPage({ viewport: { width: 800, height: 450 } });
    // The host does not answer the exit request: the page must end the game itself.
    await page.route('**/api/app/exit', (route) => route.abort());
    await page.goto(new URL('game', server.url).href);
    return { page };
  })();
  await page.waitForSelector('#exit-notice', { timeout: START_UP_MS });
  assert.equal(await page.textContent('#exit-notice p'), 'The game has exited');
  assert.equal(await page.textContent('#exit-notice button'), 'Start again');
  await page.screenshot({ path: outputPath('game-exited.png') });
  // "Start again" loads the page afresh.
  await Promise.all([page.waitForNavigation(), page.click('#exit-notice button')]);
  await page.waitForSelector('html[data-state="loaded"]');
  await page.close();
});

test('System.exit() under velk --serve ends the host, which answers that it closes', async () => {
  const server = await serve(gameWithInit(exitingInit));
  const exited = new Promise((resolve) => server.process.once('exit', (code) => resolve(code)));
  const page = await browser.newPage();
  await page.goto(new URL('game', server.url).href);
  assert.equal(await exited, 0);
  // The host closes the application: the page shows no notice of its own.
  assert.equal(await page.$('#exit-notice'), null);
  await page.close();
});
