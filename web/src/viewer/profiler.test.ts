import assert from 'node:assert/strict';
import { test } from 'node:test';
import { FrameProfiler } from './profiler';

// A clock that advances by the given milliseconds at each reading.
function steppingClock(...steps: number[]): () => number {
  let now = 0;
  return () => (now += steps.shift() ?? 0);
}

test('a frame lists only the steps that ran, adding repeated ones', () => {
  const profiler = new FrameProfiler(steppingClock(0, 2, 0, 3, 0, 4));
  let ran = 0;
  profiler.beginFrame(false);
  assert.equal(profiler.measure('Render CPU', () => ++ran), 1);
  assert.equal(profiler.measure('Traffic CPU', null), undefined);
  profiler.measure('Render CPU', () => ran++);
  profiler.measure('Simulation + vehicle visuals', () => ran++);
  profiler.endFrame();
  assert.equal(ran, 3);
  assert.deepEqual([...profiler.timings], [['Render CPU', 5], ['Simulation + vehicle visuals', 4]]);

  // The next frame starts empty: a step that stops having work leaves the profile.
  profiler.beginFrame(false);
  profiler.measure('Simulation + vehicle visuals', null);
  profiler.endFrame();
  assert.deepEqual([...profiler.timings], []);
});

test('a step that throws is still timed, and the error goes on', () => {
  const profiler = new FrameProfiler(steppingClock(1, 6));
  profiler.beginFrame(false);
  assert.throws(() => profiler.measure('Render CPU', () => { throw new Error('lost context'); }), { message: 'lost context' });
  profiler.endFrame();
  assert.deepEqual([...profiler.timings], [['Render CPU', 6]]);
});
