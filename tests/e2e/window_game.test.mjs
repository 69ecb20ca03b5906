// The real GTK window under Xvfb runs the demo game's start-up: the idle
// scene (an emblem over a floor disc filling the lower part of the view)
// gives way to what the game's scripts show: the demo car seen through the
// scripts' camera, under the demo's main menu. Run through xvfb-run (see CMakeLists.txt), which sets DISPLAY.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { demoGame, outputPath, velkBinary, waitForLine } from './harness.mjs';

const WIDTH = 1920;
const HEIGHT = 1080;

function grab(args) {
  const input = ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', `${WIDTH}x${HEIGHT}`, '-i', process.env.DISPLAY];
  const result = spawnSync('ffmpeg', [...input, '-frames:v', '1', ...args], { maxBuffer: 64 << 20 });
  assert.equal(result.status, 0, `ffmpeg screenshot failed: ${result.stderr}`);
  return result.stdout;
}

// The window is the part of the screen that is not the black root window.
// Inside it: pixels off its most common colour (the view's background), and
// their share of the window's bottom eighth, where the idle floor lies and the
// menu leaves the view alone.
function measure(rgb) {
  const at = (x, y) => (y * WIDTH + x) * 3;
  const lit = (i) => rgb[i] + rgb[i + 1] + rgb[i + 2] > 0;
  let [left, top, right, bottom] = [WIDTH, HEIGHT, -1, -1];
  for (let y = 0; y < HEIGHT; y += 2) {
    for (let x = 0; x < WIDTH; x += 2) {
      if (!lit(at(x, y))) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  if (right < 0) return { off: 0, bottomShare: 1 };
  const counts = new Map();
  for (let y = top; y <= bottom; y += 3) {
    for (let x = left; x <= right; x += 3) {
      const i = at(x, y);
      const colour = (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
      counts.set(colour, (counts.get(colour) ?? 0) + 1);
    }
  }
  const background = [...counts].sort((a, b) => b[1] - a[1])[0][0];
  const [r, g, b] = [background >> 16, (background >> 8) & 0xff, background & 0xff];
  const bottomStart = top + Math.floor((bottom - top) * 0.875);
  let off = 0;
  let offBottom = 0;
  let bottomPixels = 0;
  for (let y = top; y <= bottom; y++) {
    for (let x = left; x <= right; x++) {
      const i = at(x, y);
      const differs = Math.abs(rgb[i] - r) + Math.abs(rgb[i + 1] - g) + Math.abs(rgb[i + 2] - b) > 24;
      if (differs) off++;
      if (y >= bottomStart) {
        bottomPixels++;
        if (differs) offBottom++;
      }
    }
  }
  return { off, bottomShare: offBottom / Math.max(1, bottomPixels) };
}

test('the game window runs the demo start-up and shows the scripts\' scene instead of the idle emblem', async () => {
  assert.ok(process.env.DISPLAY, 'the window test runs under an X server');
  const env = { ...process.env, XDG_CONFIG_HOME: mkdtempSync(join(tmpdir(), 'velk-window-game-')) };
  const velk = spawn(velkBinary, ['--game', demoGame], { stdio: ['ignore', 'pipe', 'pipe'], env });
  try {
    // Both lines, in either order: the splash has gone and the game page runs.
    await waitForLine(velk, 'stderr', /^(?=[\s\S]*velk: game page loaded)(?=[\s\S]*velk: handed over to the game window)/, 60_000);
    let seen = { off: 0, bottomShare: 1 };
    for (const deadline = Date.now() + 60_000; Date.now() < deadline; ) {
      await sleep(1_000);
      seen = measure(grab(['-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']));
      if (seen.off > 2_000 && seen.bottomShare < 0.02) break;
    }
    grab([outputPath('window-game.png')]);
    assert.ok(seen.bottomShare < 0.02, `the idle floor is gone (${(seen.bottomShare * 100).toFixed(1)}% of the bottom eighth drawn)`);
    assert.ok(seen.off > 2_000, `the game's render instance is drawn (${seen.off} pixels off the background)`);
  } finally {
    velk.kill('SIGTERM');
  }
});
