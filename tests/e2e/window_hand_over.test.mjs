// The real GTK client under Xvfb, started on a game folder: the transparent,
// undecorated splash shows first, then the game window titled with the folder
// takes over and the splash is gone. Windows are read back from the X server
// (xwininfo and xprop, from x11-utils).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { velkBinary, waitForLine } from './harness.mjs';

// The top-level windows the X server knows: id, name, width and height.
// xwininfo fails when a window goes away while it walks the tree (GTK makes
// and drops windows while the client starts), so a failed walk is repeated.
function windows() {
  let result;
  for (let attempt = 0; attempt < 20; attempt++) {
    result = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
    if (result.status === 0) break;
  }
  assert.equal(result.status, 0, `xwininfo failed: ${result.stderr}`);
  const found = [];
  for (const line of result.stdout.split('\n')) {
    const match = line.match(/^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+/);
    if (match) found.push({ id: match[1], name: match[2], width: Number(match[3]), height: Number(match[4]) });
  }
  return found;
}

function viewable(id) {
  return spawnSync('xwininfo', ['-id', id], { encoding: 'utf8' }).stdout;
}

async function waitFor(what, check, timeoutMs) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > until) assert.fail(`${what} within ${timeoutMs} ms; windows: ${JSON.stringify(windows())}`);
    await sleep(100);
  }
}

test('velk --game shows the splash, then hands over to the game window titled with the folder', async () => {
  assert.ok(process.env.DISPLAY, 'the window test runs under an X server');
  const scratch = mkdtempSync(join(tmpdir(), 'velk-window-'));
  const game = join(scratch, 'Nightcurb');
  mkdirSync(join(game, 'system'), { recursive: true });
  mkdirSync(join(game, 'sl'), { recursive: true });
  const started = Date.now();
  const velk = spawn(velkBinary, ['--game', game], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, XDG_CONFIG_HOME: join(scratch, 'config') },
  });
  velk.stderr.on('data', (chunk) => process.stderr.write(chunk));
  const handedOver = waitForLine(velk, 'stderr', /velk: handed over to the game window/, 60_000);
  try {
    const mainTitle = `VELK Standalone - ${game}`;

    // The splash: 600 x 480, a 32-bit (alpha) visual, no decorations; the game window not yet shown.
    const splash = await waitFor('the splash appears', () => windows().find((w) => w.name === 'VELK REV'), 20_000);
    assert.equal(splash.width, 600);
    assert.equal(splash.height, 480);
    const splashInfo = viewable(splash.id);
    assert.match(splashInfo, /Depth: 32/);
    assert.match(splashInfo, /Map State: IsViewable/);
    const hints = spawnSync('xprop', ['-id', splash.id, '_MOTIF_WM_HINTS'], { encoding: 'utf8' }).stdout;
    assert.match(hints, /= 0x2, 0x0,/, 'the splash asks for no decorations');
    assert.ok(!windows().some((w) => w.name === mainTitle), 'the game window stays hidden behind the splash');

    await handedOver;
    const elapsed = Date.now() - started;
    assert.ok(elapsed >= 3_000, `the splash shows for at least 3 s (handed over after ${elapsed} ms)`);
    assert.ok(elapsed <= 20_000, `the hand-over happens by 15 s (handed over after ${elapsed} ms)`);

    const main = await waitFor('the game window appears', () => windows().find((w) => w.name === mainTitle), 5_000);
    assert.equal(main.width, 1600);
    assert.equal(main.height, 900);
    assert.match(viewable(main.id), /Map State: IsViewable/);
    await waitFor('the splash closes', () => !windows().some((w) => w.name === 'VELK REV'), 5_000);
  } finally {
    await stopProcess(velk);
    rmSync(scratch, { recursive: true, force: true });
  }
});

// Ends the client and waits until it has gone, with its windows.
async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await ended;
}

test('without any game folder the client asks before it opens a window', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'velk-window-'));
  const env = { ...process.env, HOME: join(scratch, 'home'), XDG_CONFIG_HOME: join(scratch, 'config') };
  delete env.VELK_GAME_ROOT;
  const velk = spawn(velkBinary, [], { stdio: ['ignore', 'pipe', 'pipe'], env });
  try {
    const question = await waitFor('the question appears', () => windows().find((w) => w.name === 'VELK Standalone'), 20_000);
    assert.match(viewable(question.id), /Map State: IsViewable/);
    assert.ok(!windows().some((w) => w.name === 'VELK REV' || w.name.startsWith('VELK Standalone - ')),
      'no window of the client opens while the question is open');
  } finally {
    await stopProcess(velk);
    rmSync(scratch, { recursive: true, force: true });
  }
});

test('without a display the client says it cannot run', () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSync(velkBinary, ['--game', tmpdir()], { encoding: 'utf8', env, timeout: 30_000 });
  assert.equal(result.status, 1);
  assert.match(result.stderr, /^error while running the VELK standalone client$/m);
});
