// The real GTK window under Xvfb: velk starts, its game page reports loaded,
// and a screenshot of the screen shows the rendered view. Run through
// xvfb-run (see CMakeLists.txt), which sets DISPLAY.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { demoGame, distinctColours, outputPath, velkBinary, waitForLine } from './harness.mjs';

test('velk opens its window on the demo game and the game page loads and renders', async () => {
  assert.ok(process.env.DISPLAY, 'the window test runs under an X server');
  // A configuration folder of its own, so that no saved choice of this machine counts.
  const env = { ...process.env, XDG_CONFIG_HOME: mkdtempSync(join(tmpdir(), 'velk-window-')) };
  const velk = spawn(velkBinary, ['--game', demoGame], { stdio: ['ignore', 'pipe', 'pipe'], env });
  try {
    // Both lines, in either order: the hand-over may come before the load when the load is slow.
    await waitForLine(velk, 'stderr', /^(?=[\s\S]*velk: game page loaded)(?=[\s\S]*velk: handed over to the game window)/, 60_000);
    const path = outputPath('window.png');
    const capture = (args) => {
      const grab = ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', '1920x1080', '-i', process.env.DISPLAY];
      const result = spawnSync('ffmpeg', [...grab, '-frames:v', '1', ...args], { maxBuffer: 64 << 20 });
      assert.equal(result.status, 0, `ffmpeg screenshot failed: ${result.stderr}`);
      return result.stdout;
    };
    // On a loaded machine the web view paints some time after the page
    // reports loaded: look again until the scene shows, within a limit.
    let colours = 0;
    for (const deadline = Date.now() + 20_000; colours <= 20 && Date.now() < deadline; ) {
      await sleep(1_000);
      colours = distinctColours(capture(['-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']), 3);
    }
    capture([path]);
    assert.ok(colours > 20, 'the window shows a rendered scene, not a blank screen');
  } finally {
    velk.kill('SIGTERM');
  }
});
