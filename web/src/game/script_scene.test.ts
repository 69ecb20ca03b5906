import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as THREE from 'three';
import { applyBatch } from './batch_applier';
import type { LiveRender, MeshRef, RenderRecord } from './game_batch';
import { ScriptConsole, type ConsoleView } from './script_console';
import { ScriptScene, type LoadedMesh, type MeshSource } from './script_scene';

// Meshes the test hands out by hand: each load waits until the test settles it.
class ManualMeshes implements MeshSource {
  readonly requests: { mesh: MeshRef; resolve: (value: LoadedMesh) => void; reject: (error: Error) => void }[] = [];
  readonly disposed: THREE.Object3D[] = [];

  load(mesh: MeshRef): Promise<LoadedMesh> {
    return new Promise((resolve, reject) => this.requests.push({ mesh, resolve, reject }));
  }

  // Answers request i with a one-material box; resolves after the scene took it.
  async settle(i: number, color = 0xffffff): Promise<THREE.Mesh> {
    const object = new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), new THREE.MeshStandardMaterial({ color }));
    this.requests[i].resolve({ object, dispose: () => this.disposed.push(object) });
    await new Promise((resolve) => setImmediate(resolve));
    return object;
  }
}

function live(node: number, changes: Partial<LiveRender> = {}): LiveRender {
  return { node, parent: 0, alias: `i${node}`, mesh: null, position: [0, 0, 0], orientation: [0, 0, 0], scale: [1, 1, 1], ...changes };
}

function sceneWith(meshes = new ManualMeshes()) {
  const reports: string[] = [];
  const scene = new ScriptScene(meshes, (level, message) => reports.push(`${level}: ${message}`));
  return { scene, meshes, reports };
}

function worldPosition(object: THREE.Object3D): number[] {
  object.updateWorldMatrix(true, false);
  return new THREE.Vector3().setFromMatrixPosition(object.matrixWorld).toArray().map((v) => Math.round(v * 1e6) / 1e6);
}

test('instances take their pose, with yaw about Y, pitch about X and roll about Z in that order', () => {
  const { scene } = sceneWith();
  const cases: { orientation: [number, number, number]; forward: [number, number, number] }[] = [
    { orientation: [0, 0, 0], forward: [0, 0, -1] },
    { orientation: [Math.PI / 2, 0, 0], forward: [-1, 0, 0] },
    { orientation: [0, Math.PI / 2, 0], forward: [0, 1, 0] },
    // Pitch after yaw: the nose rises in the turned frame.
    { orientation: [Math.PI / 2, Math.PI / 2, 0], forward: [0, 1, 0] },
    // Roll turns about the instance's own forward axis and leaves it.
    { orientation: [Math.PI / 2, 0, Math.PI / 2], forward: [-1, 0, 0] },
  ];
  for (const [i, { orientation, forward }] of cases.entries()) {
    scene.apply([live(i + 1, { position: [1, 2, 3], orientation })]);
    const object = scene.object(i + 1)!;
    assert.deepEqual(worldPosition(object), [1, 2, 3]);
    const direction = new THREE.Vector3(0, 0, -1).applyQuaternion(object.getWorldQuaternion(new THREE.Quaternion()));
    assert.deepEqual(direction.toArray().map((v) => Math.round(v * 1e6) / 1e6 + 0), forward, JSON.stringify(orientation));
  }
});

test('a child may arrive before its parent; removal leaves the children at the root until they are announced', () => {
  const { scene } = sceneWith();
  scene.apply([live(2, { parent: 1, position: [0, 0, 1] }), live(1, { position: [10, 0, 0] })]);
  assert.equal(scene.object(2)!.parent, scene.object(1));
  assert.deepEqual(worldPosition(scene.object(2)!), [10, 0, 1]);

  // A parent that is no instance leaves the child at the root.
  scene.apply([live(3, { parent: 99 })]);
  assert.equal(scene.object(3)!.parent, scene.root);

  // Two instances naming each other do not make a loop.
  scene.apply([live(4, { parent: 5 }), live(5, { parent: 4 })]);
  const four = scene.object(4)!;
  const five = scene.object(5)!;
  assert.ok((four.parent === scene.root) !== (five.parent === scene.root));

  scene.apply([{ node: 1, removed: true }]);
  assert.equal(scene.object(1), null);
  assert.equal(scene.object(2)!.parent, scene.root);
  assert.equal(scene.instanceCount, 4);
});

test('a mesh loads once per change, a stale load is dropped and freed, and a failure names the instance', async () => {
  const { scene, meshes, reports } = sceneWith();
  scene.apply([live(1, { mesh: { pack: 'cars.rpk', id: 16 } })]);
  scene.apply([live(1, { mesh: { pack: 'cars.rpk', id: 16 }, position: [1, 0, 0] })]);
  assert.equal(meshes.requests.length, 1, 'moving does not load again');
  assert.equal(scene.showsMesh, false);

  // The mesh changes before the first load finished: the first result is freed, never shown.
  scene.apply([live(1, { mesh: { pack: 'cars.rpk', id: 17 } })]);
  const stale = await meshes.settle(0);
  assert.deepEqual(meshes.disposed, [stale]);
  assert.equal(scene.showsMesh, false);
  const shown = await meshes.settle(1);
  assert.equal(scene.showsMesh, true);
  assert.equal(shown.parent?.parent, scene.object(1));

  // Mesh scale applies to the mesh only, not to child instances.
  scene.apply([live(1, { mesh: { pack: 'cars.rpk', id: 17 }, scale: [2, 3, 4] }), live(2, { parent: 1, position: [1, 0, 0] })]);
  assert.deepEqual(shown.getWorldScale(new THREE.Vector3()).toArray(), [2, 3, 4]);
  assert.deepEqual(worldPosition(scene.object(2)!), [1, 0, 0]);

  // Removing the instance frees its mesh.
  scene.apply([{ node: 1, removed: true }]);
  assert.deepEqual(meshes.disposed, [stale, shown]);
  assert.equal(scene.showsMesh, false);

  scene.apply([live(3, { alias: 'car', mesh: { pack: 'x.rpk', id: 1 } })]);
  meshes.requests[2].reject(new Error('RPAK: truncated'));
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(reports, ['error: Java RenderRef car: RPAK: truncated']);
});

test('colour tints the instance mesh, alpha makes it see-through, and no colour restores it', async () => {
  const { scene, meshes } = sceneWith();
  scene.apply([live(1, { mesh: { pack: 'p', id: 1 }, color: 0xffff0000 })]);
  const object = await meshes.settle(0, 0xffffff);
  const material = object.material as THREE.MeshStandardMaterial;
  assert.equal(material.color.getHex(), 0xff0000, 'a colour set before the mesh loaded applies on arrival');
  assert.equal(material.transparent, false);

  scene.apply([live(1, { mesh: { pack: 'p', id: 1 }, color: 0x8000ff00 })]);
  assert.equal(material.color.getHex(), 0x00ff00);
  assert.ok(Math.abs(material.opacity - 128 / 255) < 1e-6);
  assert.equal(material.transparent, true);

  scene.apply([live(1, { mesh: { pack: 'p', id: 1 } })]);
  assert.equal(material.color.getHex(), 0xffffff);
  assert.equal(material.opacity, 1);
  assert.equal(material.transparent, false);
});

test('the camera of the highest priority drives the view with its angle and planes', () => {
  const { scene } = sceneWith();
  const camera = new THREE.PerspectiveCamera(50, 1, 0.1, 100);
  assert.equal(scene.applyCamera(camera), false);
  assert.equal(camera.fov, 50);

  const settings = (priority: number, halfAov: number) => ({ viewport: 1, priority, halfAov, near: 0.5, far: 800, lodBias: 1, lodAmp: 1, culling: 0, planeTest: 0 });
  scene.apply([
    live(1, { position: [5, 0, 0] }),
    live(2, { parent: 1, position: [0, 2, 0], camera: settings(3, Math.PI / 6) }),
    live(3, { position: [9, 9, 9], camera: settings(1, Math.PI / 4) }),
  ]);
  assert.equal(scene.applyCamera(camera), true);
  assert.deepEqual(camera.position.toArray().map((v) => Math.round(v * 1e6) / 1e6), [5, 2, 0]);
  assert.ok(Math.abs(camera.fov - 60) < 1e-9);
  assert.equal(camera.near, 0.5);
  assert.equal(camera.far, 800);

  // A camera that goes leaves the next one in charge.
  scene.apply([{ node: 2, removed: true }]);
  scene.applyCamera(camera);
  assert.deepEqual(camera.position.toArray(), [9, 9, 9]);
  assert.ok(Math.abs(camera.fov - 90) < 1e-9);
});

test('a batch puts its console lines at their time of day and its render records in the scene', () => {
  const shown: string[] = [];
  const view: ConsoleView = { append: (line) => shown.push(line), dropOldest: () => {}, showOpen: () => {} };
  const console = new ScriptConsole(view, true);
  const { scene } = sceneWith();
  const origin = new Date(2026, 5, 1, 21, 59, 59).getTime();
  // A number the core could not write as JSON arrives as null.
  const render: RenderRecord[] = [live(7, { alias: 'car', position: [1, null as unknown as number, 2] })];
  applyBatch(
    {
      state: 'running',
      files: [],
      console: [
        { time: 0, level: 'info', message: 'Entry: sl/scripts/game/src/Init.java → new Init(0)' },
        { time: 1500, level: 'info', message: 'Init.java completed' },
      ],
      render,
    },
    origin,
    console,
    scene,
  );
  assert.deepEqual(shown, ['[21:59:59] INFO  Entry: sl/scripts/game/src/Init.java → new Init(0)', '[22:00:00] INFO  Init.java completed']);
  assert.equal(scene.object(7)!.name, 'car');
  // A number the core could not write (null) reads as zero.
  assert.deepEqual(scene.object(7)!.position.toArray(), [1, 0, 2]);
  assert.equal(scene.light, null);

  // The scene light comes only in the batch after the scripts changed it, and stays.
  applyBatch({ state: 'running', files: [], console: [], render: [], light: { diffuse: 0xffe2c0, ambient: 0x2a3350, specular: 0xffffff } }, origin, console, scene);
  applyBatch({ state: 'running', files: [], console: [], render: [] }, origin, console, scene);
  assert.deepEqual(scene.light, { diffuse: 0xffe2c0, ambient: 0x2a3350, specular: 0xffffff });
});
