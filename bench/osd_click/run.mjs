// Click to script in headless Chromium: the real host (`velk --serve`) serves
// the demo game, whose menu runs in the page's core. A real pointer click on
// the menu's Race button goes to the core, which runs the script's click()
// and hands back its console line; the figure is the time from the click
// reaching the page to the first animation frame in which that line is on
// the page. Side by side, in the same tab, alternating: a plain button whose
// click handler writes a text straight into the page, timed the same way.
// Prints median and 90th percentile of both and their ratio.
//   node bench/osd_click/run.mjs [--clicks N]
// (VELK_BIN and VELK_DEMO_GAME as for the end-to-end tests.)
import { parseArgs } from 'node:util';
import { demoGame, launchBrowser, startServer, waitForGameConsole } from '../../tests/e2e/harness.mjs';

const { values: args } = parseArgs({ options: { clicks: { type: 'string' } } });
const clicks = Number(args.clicks ?? 50);

const server = await startServer(['--game', demoGame]);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await page.goto(new URL('game', server.url).href);
  await waitForGameConsole(page, 'menu: shown', 60_000);
  const race = page.locator('#osd-layer button.osd-hit[aria-label="Race"]:visible');
  await race.waitFor({ timeout: 60_000 });

  // The timing hooks: the click's time in the page, and a frame loop that
  // stops at the first frame whose page shows what the click should change.
  await page.evaluate(() => {
    const plain = document.createElement('button');
    plain.id = 'bench-plain';
    plain.textContent = 'plain';
    plain.style.cssText = 'position:fixed;left:8px;bottom:8px;z-index:2147483647';
    const readout = document.createElement('div');
    readout.id = 'bench-readout';
    readout.style.cssText = 'position:fixed;left:80px;bottom:8px;z-index:2147483647;color:white';
    document.body.append(plain, readout);
    let plainCount = 0;
    plain.addEventListener('click', () => {
      plainCount += 1;
      readout.textContent = `plain ${plainCount}`;
    });
    window.benchClick = (shown) =>
      new Promise((resolve) => {
        let clickedAt = null;
        window.addEventListener('click', () => (clickedAt = performance.now()), { capture: true, once: true });
        const frame = () => {
          if (clickedAt !== null && shown()) resolve(performance.now() - clickedAt);
          else requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      });
  });

  const osdTimes = [];
  const plainTimes = [];
  for (let i = 0; i < clicks; i++) {
    // The OSD: the script's console line for this click is on the page.
    const osd = page.evaluate((count) => {
      const lines = () => window.velkGame.consoleLines().filter((line) => line.includes('menu: Race clicked')).length;
      return window.benchClick(() => lines() > count);
    }, i);
    await race.click();
    osdTimes.push(await osd);
    // The plain button: its handler's text is on the page.
    const plain = page.evaluate((count) => window.benchClick(() => document.getElementById('bench-readout').textContent === `plain ${count + 1}`), i);
    await page.locator('#bench-plain').click();
    plainTimes.push(await plain);
  }

  const quantile = (values, q) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  };
  const row = (name, times) => `${name.padEnd(30)} median ${quantile(times, 0.5).toFixed(2)} ms   p90 ${quantile(times, 0.9).toFixed(2)} ms`;
  console.log(`click to shown, ${clicks} clicks each, alternating in one tab`);
  console.log(row('OSD button -> script line', osdTimes));
  console.log(row('plain DOM button -> text', plainTimes));
  console.log(`ratio (median) ${(quantile(osdTimes, 0.5) / Math.max(0.001, quantile(plainTimes, 0.5))).toFixed(2)}`);
} finally {
  await browser.close();
  server.stop();
}
