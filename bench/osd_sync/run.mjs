// Runs the OSD sync benchmark page in headless Chromium: the OSD layer and
// the plain way side by side, alternating in fresh tabs, and reads the
// browser's own figures (Performance domain of the DevTools protocol) around
// the measured ticks: style recalculation, layout and the main thread's
// tasks, per tick, beside the script time of the apply itself.
//   node bench/osd_sync/run.mjs --core velk-core.wasm [--out DIR] [--elements N] [--changing M] [--ticks T] [--rounds R]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { serveViewerPage } from '../../tests/e2e/viewer_page_server.mjs';

const web = new URL('../../web/', import.meta.url).pathname;
const require = createRequire(join(web, 'package.json'));
const { chromium } = require('playwright-core');

const { values: args } = parseArgs({
  options: Object.fromEntries(['core', 'out', 'elements', 'changing', 'ticks', 'rounds'].map((name) => [name, { type: 'string' }])),
});
if (!args.core) {
  console.error('usage: node bench/osd_sync/run.mjs --core velk-core.wasm [--out DIR] [--elements N] [--changing M] [--ticks T] [--rounds R]');
  process.exit(2);
}
const elements = Number(args.elements ?? 2000);
const changing = Number(args.changing ?? elements / 10);
const ticks = Number(args.ticks ?? 150);
const rounds = Number(args.rounds ?? 2);
const css = readFileSync(join(web, 'styles', 'velk.css'), 'utf8');
const server = await serveViewerPage({
  entry: new URL('page.ts', import.meta.url).pathname,
  core: args.core,
  out: args.out ?? join(web, '..', 'build', 'bench-osd-sync'),
  body: `<style>${css}</style><body class="game"><div id="osd-layer"></div>`,
});
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });

async function measure(variant) {
  const tab = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  const devtools = await tab.context().newCDPSession(tab);
  await devtools.send('Performance.enable');
  await tab.goto(`${server.url}?variant=${variant}&elements=${elements}&changing=${changing}`);
  await tab.waitForFunction(() => window.osdBenchReady);
  await tab.evaluate(() => window.osdTicks(20));
  const before = (await devtools.send('Performance.getMetrics')).metrics;
  const applyTimes = await tab.evaluate((count) => window.osdTicks(count), ticks);
  const after = (await devtools.send('Performance.getMetrics')).metrics;
  await tab.close();
  const perTick = (name) => {
    const value = (list) => list.find((metric) => metric.name === name)?.value ?? 0;
    return ((value(after) - value(before)) * 1000) / ticks;
  };
  applyTimes.sort((a, b) => a - b);
  const style = perTick('RecalcStyleDuration');
  const layout = perTick('LayoutDuration');
  return { applyMedian: applyTimes[applyTimes.length >> 1], style, layout, task: perTick('TaskDuration') };
}

try {
  console.log(`OSD sync, page side, headless Chromium: ${elements} elements, ${changing} changing per tick, ${ticks} ticks per variant`);
  const ms = (value) => `${value.toFixed(2)} ms`;
  for (let round = 1; round <= rounds; round++) {
    const layer = await measure('layer');
    const plain = await measure('plain');
    console.log(`round ${round}`);
    for (const [name, r] of [['OSD layer  ', layer], ['plain stage', plain]]) {
      const dom = r.applyMedian + r.style + r.layout;
      console.log(
        `  ${name}: apply (script, median) ${ms(r.applyMedian)}, style ${ms(r.style)}, layout ${ms(r.layout)} per tick (means); ` +
          `DOM work ${ms(dom)} = ${((100 * dom) / 50).toFixed(1)} % of the 50 ms period; main thread tasks ${ms(r.task)} per tick (two frames)`,
      );
    }
    console.log(`  ratio layer/plain, DOM work: ${((layer.applyMedian + layer.style + layer.layout) / (plain.applyMedian + plain.style + plain.layout)).toFixed(2)}`);
  }
} finally {
  await browser.close();
  server.close();
}
