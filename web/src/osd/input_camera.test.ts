import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as THREE from 'three';
import type { ScriptCamera } from '../core/game_calls';
import { ScriptCameraView } from './input_camera';

const shot: ScriptCamera = {
  id: 7,
  position: [0, 2, 10],
  look: [0, 2, 0],
  fov: 40,
  near: 0.5,
  far: 300,
  smooth: 0,
  pathChase: false,
};

test('the script camera places the view and looks at its point', () => {
  const view = new ScriptCameraView();
  const camera = new THREE.PerspectiveCamera(50, 1, 0.1, 100);
  assert.equal(view.apply(camera), false);
  view.set(shot);
  assert.equal(view.apply(camera), true);
  assert.deepEqual(camera.position.toArray(), [0, 2, 10]);
  const forward = new THREE.Vector3();
  camera.getWorldDirection(forward);
  assert.ok(forward.distanceTo(new THREE.Vector3(0, 0, -1)) < 1e-9, forward.toArray().join(','));
  assert.deepEqual([camera.fov, camera.near, camera.far], [40, 0.5, 300]);
  const projection = camera.projectionMatrix.clone();
  assert.ok(!projection.equals(new THREE.PerspectiveCamera(50, 1, 0.1, 100).projectionMatrix));
});

test('null hands the camera back to the engine, and unusable numbers leave the camera alone', () => {
  const view = new ScriptCameraView();
  const camera = new THREE.PerspectiveCamera(50, 1, 0.1, 100);
  view.set({ ...shot, position: [Number.NaN, 0, 0] });
  assert.equal(view.apply(camera), false);
  assert.deepEqual(camera.position.toArray(), [0, 0, 0]);
  view.set(shot);
  view.set(null);
  assert.equal(view.active, false);
  assert.equal(view.apply(camera), false);
});
