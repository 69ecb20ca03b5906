import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import type * as THREE from 'three';
import { SceneEnvironmentMap, type EnvironmentTarget } from './environment_map';

// A texture that counts its disposals, named by the picture's length.
class FakeTexture {
  disposed = 0;
  constructor(readonly name: string) {}
  dispose(): void {
    this.disposed += 1;
  }
}

function setUp() {
  const target: EnvironmentTarget = { environment: null };
  const made: { picture: number; resolve(): void; reject(error: Error): void; texture: FakeTexture }[] = [];
  const reports: string[] = [];
  const map = new SceneEnvironmentMap(
    target,
    (picture) =>
      new Promise<THREE.Texture>((resolve, reject) => {
        const texture = new FakeTexture(`picture-${picture.length}`);
        made.push({ picture: picture.length, resolve: () => resolve(texture as unknown as THREE.Texture), reject, texture });
      }),
    (message) => reports.push(message),
  );
  const settled = () => new Promise((resolve) => setImmediate(resolve));
  const shown = () => (target.environment as unknown as FakeTexture | null)?.name ?? null;
  return { target, made, reports, map, settled, shown };
}

describe('scene environment map', () => {
  test('a picture becomes the scene environment once decoded; the next replaces and disposes it; null clears', async () => {
    const { made, map, settled, shown } = setUp();
    map.set(new Uint8Array(3));
    assert.equal(shown(), null);
    made[0]!.resolve();
    await settled();
    assert.equal(shown(), 'picture-3');
    map.set(new Uint8Array(5));
    made[1]!.resolve();
    await settled();
    assert.equal(shown(), 'picture-5');
    assert.equal(made[0]!.texture.disposed, 1);
    map.set(null);
    assert.equal(shown(), null);
    assert.equal(made[1]!.texture.disposed, 1);
  });

  test('only the latest picture asked for is put in place; an earlier one decoded late is disposed', async () => {
    const { made, map, settled, shown } = setUp();
    map.set(new Uint8Array(3));
    map.set(new Uint8Array(5));
    made[1]!.resolve();
    made[0]!.resolve();
    await settled();
    assert.equal(shown(), 'picture-5');
    assert.equal(made[0]!.texture.disposed, 1);
    assert.equal(made[1]!.texture.disposed, 0);
  });

  test('a picture that does not decode clears the map and is reported', async () => {
    const { made, map, reports, settled, shown } = setUp();
    map.set(new Uint8Array(3));
    made[0]!.resolve();
    await settled();
    map.set(new Uint8Array(2));
    made[1]!.reject(new Error('The source image could not be decoded.'));
    await settled();
    assert.equal(shown(), null);
    assert.equal(made[0]!.texture.disposed, 1);
    assert.deepEqual(reports, ['Environment map: The source image could not be decoded.']);
  });
});
