// Shared pieces of the end-to-end tests: the real host (`velk --serve`), the
// real browser (Debian's Chromium driven by playwright-core) and the folder
// where tests leave screenshots for people to look at.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

// playwright-core is a dependency of the web shell's package.
const require = createRequire(new URL('../../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

export const velkBinary = process.env.VELK_BIN ?? new URL('../../build/native/host/velk', import.meta.url).pathname;
export const demoGame = process.env.VELK_DEMO_GAME ?? new URL('../../build/native/demo-game', import.meta.url).pathname;
export const outputFolder = process.env.VELK_E2E_OUT ?? new URL('../../build/native/tests/e2e', import.meta.url).pathname;

// Chromium as this machine runs it headless: no sandbox for root, no network
// chatter (the machine's network is closed), WebGL 2 through SwiftShader.
const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
];

// Waits until the child prints a line matching `pattern` on the given stream.
export function waitForLine(child, stream, pattern, timeoutMs) {
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => {
      cleanup();
      reject(new Error(`no line matching ${pattern} within ${timeoutMs} ms; output so far:\n${seen}`));
    }, timeoutMs);
    const onData = (chunk) => {
      seen += chunk.toString();
      const match = seen.match(pattern);
      if (match) {
        cleanup();
        resolve(match);
      }
    };
    const onExit = (code) => {
      cleanup();
      reject(new Error(`process exited with ${code} before printing ${pattern}; output:\n${seen}`));
    };
    const cleanup = () => {
      clearTimeout(timer);
      child[stream].off('data', onData);
      child.off('exit', onExit);
    };
    child[stream].on('data', onData);
    child.on('exit', onExit);
  });
}

// Starts `velk --serve` on a free port; resolves to { url, stop }.
export async function startServer(extraArgs = []) {
  const child = spawn(velkBinary, ['--serve', ...extraArgs], { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stderr.on('data', (chunk) => process.stderr.write(chunk));
  const [, url] = await waitForLine(child, 'stdout', /velk: serving (http:\/\/127\.0\.0\.1:\d+\/)/, 20_000);
  return {
    url,
    process: child,
    stop: () => {
      child.kill('SIGTERM');
    },
  };
}

// `extraArgs`: further Chromium switches (the audio test allows autoplay).
export async function launchBrowser(extraArgs = []) {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: [...chromiumArgs, ...extraArgs] });
}

// A path in the screenshot folder (created on first use).
export function outputPath(name) {
  mkdirSync(outputFolder, { recursive: true });
  return join(outputFolder, name);
}

// The game page's script console lines so far.
export function gameConsoleLines(page) {
  return page.evaluate(() => window.velkGame?.consoleLines() ?? []);
}

// Waits for a game console line containing `text`; fails with the console so far.
export async function waitForGameConsole(page, text, timeoutMs) {
  try {
    await page.waitForFunction((wanted) => (window.velkGame?.consoleLines() ?? []).some((line) => line.includes(wanted)), text, {
      timeout: timeoutMs,
    });
  } catch (error) {
    throw new Error(`no console line with "${text}":\n${(await gameConsoleLines(page)).join('\n')}\n${error.message}`);
  }
}

// The game page's 3D view, copied in the same animation frame as the view
// renders (the drawing buffer is cleared once the frame is composited):
// `distinct`, the colours seen on a grid of every 31st pixel, and
// `offBackground`, the pixels that differ from the most common colour (the
// background) by more than 24 summed over the channels.
export function gameViewColours(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) =>
        requestAnimationFrame(() => {
          const canvas = document.getElementById('game-view');
          const copy = document.createElement('canvas');
          copy.width = canvas.width;
          copy.height = canvas.height;
          const context = copy.getContext('2d');
          context.drawImage(canvas, 0, 0);
          const pixels = context.getImageData(0, 0, copy.width, copy.height).data;
          const seen = new Set();
          const counts = new Map();
          for (let i = 0; i < pixels.length; i += 4) {
            const colour = (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
            if ((i / 4) % 31 === 0) seen.add(colour);
            counts.set(colour, (counts.get(colour) ?? 0) + 1);
          }
          const background = [...counts].sort((a, b) => b[1] - a[1])[0][0];
          const [r, g, b] = [background >> 16, (background >> 8) & 0xff, background & 0xff];
          let offBackground = 0;
          for (let i = 0; i < pixels.length; i += 4) {
            if (Math.abs(pixels[i] - r) + Math.abs(pixels[i + 1] - g) + Math.abs(pixels[i + 2] - b) > 24) offBackground++;
          }
          resolve({ distinct: seen.size, offBackground });
        }),
      ),
  );
}

// Counts distinct colours in an RGBA or RGB buffer, sampled on a grid; a page
// that rendered something has more than a handful.
export function distinctColours(pixels, channels, sampleStep = 97) {
  const colours = new Set();
  for (let i = 0; i + channels <= pixels.length; i += channels * sampleStep) {
    colours.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
  }
  return colours.size;
}
