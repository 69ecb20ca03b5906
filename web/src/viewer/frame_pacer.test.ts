import assert from 'node:assert/strict';
import { test } from 'node:test';
import { FramePacer, framePacingChoices, resolveStoredPacing } from './frame_pacer';

const REFRESH_60 = 1000 / 60;

// Feeds refresh callbacks at a steady rate and returns which ones rendered.
function run(pacer: FramePacer, count: number, interval = REFRESH_60, start = 1000): boolean[] {
  const rendered: boolean[] = [];
  for (let i = 0; i < count; i++) rendered.push(pacer.shouldRender(start + i * interval));
  return rendered;
}

test('the first callback and a clock that goes backwards always render', () => {
  const pacer = new FramePacer();
  pacer.setMode('fps:30');
  assert.equal(pacer.shouldRender(500), true);
  assert.equal(pacer.shouldRender(500 + REFRESH_60), false);
  assert.equal(pacer.shouldRender(100), true);
});

test('with a 60 Hz display fps:30 renders every second refresh and vsync every refresh', () => {
  const fixed = new FramePacer();
  fixed.setMode('fps:30');
  const rendered = run(fixed, 120);
  for (let i = 1; i < rendered.length; i++) assert.notEqual(rendered[i], rendered[i - 1], `refresh ${i}`);
  assert.equal(rendered.filter(Boolean).length, 60);
  assert.match(fixed.info, /^Frame pacing: fps:30 · 30 fps cadence · refresh 60 Hz$/);

  const vsync = new FramePacer();
  vsync.setMode('vsync');
  assert.ok(run(vsync, 120).every(Boolean));
});

test('gaps of 2 ms or less, or 100 ms or more, never change the refresh estimate', () => {
  const pacer = new FramePacer();
  let t = 0;
  for (let i = 0; i < 80; i++) pacer.shouldRender((t += i % 2 === 0 ? 2 : 150));
  assert.equal(pacer.refreshMs, REFRESH_60);
  assert.equal(pacer.intervals.length, 0);
});

test('the refresh estimate follows a faster display and is clamped', () => {
  const pacer = new FramePacer();
  pacer.setMode('vsync');
  run(pacer, 40, 1000 / 144);
  assert.ok(Math.abs(pacer.refreshMs - 1000 / 144) < 1e-9);
  const slow = new FramePacer();
  run(slow, 40, 30);
  assert.equal(slow.refreshMs, REFRESH_60);
  const fast = new FramePacer();
  run(fast, 40, 3);
  assert.equal(fast.refreshMs, 4);
});

test('auto mode slows by one refresh after three late frames in the window, never beyond 35 ms', () => {
  const pacer = new FramePacer();
  // Every frame arrives two refreshes after the previous one: each rendered frame is late.
  run(pacer, 40, REFRESH_60);
  assert.equal(pacer.divisor, 1);
  let t = 10_000;
  for (let i = 0; i < 3; i++) pacer.shouldRender((t += 2 * REFRESH_60));
  assert.equal(pacer.divisor, 2);
  assert.deepEqual(pacer.recent, []);
  for (let i = 0; i < 20; i++) pacer.shouldRender((t += 4 * REFRESH_60));
  assert.equal(pacer.divisor, 2, '3 × 16.7 ms exceeds 35 ms, so the cadence stays at 30 fps');
  assert.equal(pacer.info, 'Frame pacing: auto · 30 fps cadence · refresh 60 Hz');
});

test('auto mode speeds up after enough clean frames when the work fits', () => {
  const pacer = new FramePacer();
  run(pacer, 40);
  let t = 10_000;
  for (let i = 0; i < 3; i++) pacer.shouldRender((t += 2 * REFRESH_60));
  assert.equal(pacer.divisor, 2);
  // Slow work keeps the slower cadence however long it runs clean.
  for (let i = 0; i < 60; i++) pacer.recordWork(16);
  for (let i = 0; i < 2 * 95; i++) pacer.shouldRender((t += REFRESH_60));
  assert.equal(pacer.divisor, 2);
  for (let i = 0; i < 60; i++) pacer.recordWork(5);
  let refreshes = 0;
  while (pacer.divisor === 2 && refreshes < 1000) {
    pacer.shouldRender((t += REFRESH_60));
    refreshes++;
  }
  assert.equal(pacer.divisor, 1);
  assert.ok(refreshes <= 2, `the patience was already spent, sped up after ${refreshes} refreshes`);
  assert.equal(pacer.sinceFaster, 0);
  // Slowing down again soon after speeding up doubles the patience.
  for (let i = 0; i < 3; i++) pacer.shouldRender((t += 2 * REFRESH_60));
  assert.equal(pacer.divisor, 2);
  assert.equal(pacer.patience, 180);
});

test('setFramePacing resets the adaptive state', () => {
  const pacer = new FramePacer();
  pacer.divisor = 3;
  pacer.patience = 360;
  pacer.clean = 7;
  pacer.recent = [true];
  pacer.setMode('auto');
  assert.deepEqual([pacer.divisor, pacer.patience, pacer.clean, pacer.recent, pacer.sinceFaster], [1, 90, 0, [], Infinity]);
});

test('pacing choices and stored values', () => {
  assert.deepEqual(
    framePacingChoices(REFRESH_60).map((choice) => choice.label),
    [
      'Auto · even 60/30 fps',
      'Every refresh · up to 60 fps (uneven when slower)',
      'Fixed 30 fps · every 2 refreshes',
      'Fixed 20 fps · every 3 refreshes',
      'Fixed 15 fps · every 4 refreshes',
    ],
  );
  assert.equal(framePacingChoices(1000 / 144).filter((choice) => choice.value.startsWith('fps:')).length, 5);
  assert.equal(resolveStoredPacing('30', REFRESH_60), 'fps:30');
  assert.equal(resolveStoredPacing('fps:24', REFRESH_60), 'fps:20');
  assert.equal(resolveStoredPacing('vsync', REFRESH_60), 'vsync');
  assert.equal(resolveStoredPacing('turbo', REFRESH_60), 'auto');
  assert.equal(resolveStoredPacing(null, REFRESH_60), 'auto');
});
