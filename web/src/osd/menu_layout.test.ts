import assert from 'node:assert/strict';
import { test } from 'node:test';
import type { MenuItem } from './menu_core';
import { VisualMotion, box, glideMs, placeItems } from './menu_layout';

function item(n: number): MenuItem {
  return {
    width: 0.3,
    height: 0.2,
    depth: 3,
    active: { pack: 'frontend', id: 100 + n },
    disabled: { pack: 'frontend', id: 200 + n },
    command: n,
    label: `item ${n}`,
  };
}

const close = (actual: number, expected: number, what: string) =>
  assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual} against ${expected}`);

test('items sit around the selected one, which is larger, in front and shows its active image', () => {
  const places = placeItems([0, 1, 2, 3, 4].map(item), 2, 0.5, 0.1);
  const cases: [number, number, number, boolean, number, number][] = [
    // index, centre left %, width %, selected, depth, image
    [0, 50 - 2 * 0.5 * 0.6 * 50, 0.3 * 1.1 * 50, false, 3, 200],
    [1, 50 - 0.5 * 0.6 * 50, 0.3 * 1.1 * 50, false, 3, 201],
    [2, 50, 0.3 * 1.43 * 50, true, 4, 102],
    [4, 50 + 2 * 0.5 * 0.6 * 50, 0.3 * 1.1 * 50, false, 3, 204],
  ];
  for (const [index, left, width, selected, depth, image] of cases) {
    const place = places[index]!;
    close(place.left, left, `left of ${index}`);
    close(place.width, width, `width of ${index}`);
    close(place.top, 55, `top of ${index}`);
    assert.equal(place.selected, selected);
    assert.equal(place.depth, depth);
    assert.equal(place.image.id, image);
    assert.equal(place.visible, true);
  }
});

test('items more than three places away are hidden', () => {
  const places = placeItems([0, 1, 2, 3, 4, 5, 6, 7].map(item), 0, 0.5, 0);
  assert.deepEqual(
    places.map((place) => place.visible),
    [true, true, true, true, false, false, false, false],
  );
});

test('glides take 160 ms over the speed, at most 1600 ms', () => {
  const cases: [number, number][] = [[1, 160], [2, 80], [3, 53], [0.1, 1600], [0, 1600], [-5, 1600]];
  for (const [speed, ms] of cases) assert.equal(glideMs(speed), ms, `speed ${speed}`);
});

test('boxes convert menu coordinates into percent of the stage', () => {
  assert.deepEqual(box(0, 0, 2, 0.65), { left: 50, top: 50, width: 100, height: 32.5 });
  assert.deepEqual(box(-1, 1, 0.1, 0.2), { left: 0, top: 100, width: 5, height: 10 });
});

test('a visual comes into its place, moves on, and plays its last forward motion back', () => {
  const motion = new VisualMotion(50, 20);
  const run = { target: 'logo', operation: 'runAnimation' as const, speed: 0.04, steps: 10, direction: 1, axis: 'X' };
  assert.deepEqual(motion.next(run), { axis: 'X', from: 30, to: 50, durationMs: 160 });
  assert.deepEqual(motion.next({ ...run, axis: 'Y', direction: -1 }), { axis: 'Y', from: 20, to: 0, durationMs: 160 });
  assert.deepEqual(motion.next({ ...run, operation: 'reverseAnimation', axis: 'Y' }), { axis: 'Y', from: 0, to: 20, durationMs: 160 });
  assert.equal(motion.next({ ...run, operation: 'reverseAnimation' }), null, 'nothing left to reverse');
  const teleport = new VisualMotion(50, 50);
  assert.deepEqual(teleport.next({ ...run, operation: 'teleport', steps: 0.5 }), { axis: 'X', from: 51, to: 50, durationMs: 16 });
  assert.deepEqual(teleport.next({ ...run, operation: 'teleport', steps: 0 }), { axis: 'X', from: 50, to: 51, durationMs: 16 });
});
