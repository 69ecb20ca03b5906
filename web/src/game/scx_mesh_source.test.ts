import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as THREE from 'three';
import type { GameFileSource } from '../data/game_file_source';
import { ScxParseService } from '../viewer/scx_parse_service';
import { TextureDecoder } from '../viewer/textures';
import { loadFormatsCore, scxV4, tgaGrey } from '../viewer/test_fixtures';
import { ScxMeshSource } from './scx_mesh_source';

const formats = await loadFormatsCore();

// The game files of the test: a mesh with one textured material, its texture
// list naming a TGA that exists and one that does not.
function setUp() {
  const files = new Map<string, Uint8Array>([
    ['cars/car.scx', scxV4([{ name: 'body', texture: 0, triangles: 2 }])],
    ['cars/paint.tga', tgaGrey(10, 200)],
  ]);
  const asked: string[] = [];
  let failNext = false;
  const source = {
    modelForResource: async (pack: string, id: number) => {
      asked.push(`${pack}:${id}`);
      if (failNext) {
        failNext = false;
        throw new Error('RPAK: truncated');
      }
      return { path: 'cars/car.scx', textures: id === 2 ? ['cars/missing.tga'] : ['cars/paint.tga'] };
    },
    read: async (path: string) => {
      const bytes = files.get(path);
      if (!bytes) throw new Error(`Asset missing: ${path}`);
      return bytes;
    },
  } as unknown as GameFileSource;
  const parser = new ScxParseService({
    createWorker: () => {
      throw new Error('no workers here');
    },
    parseHere: (bytes) => formats.parseScx(bytes),
  });
  const warnings: string[] = [];
  const meshes = new ScxMeshSource(source, parser, new TextureDecoder(formats), (message) => warnings.push(message));
  return { meshes, asked, warnings, failNext: () => (failNext = true) };
}

function materialsOf(object: THREE.Object3D): THREE.MeshStandardMaterial[] {
  const found: THREE.MeshStandardMaterial[] = [];
  object.traverse((child) => {
    const mesh = child as THREE.Mesh;
    if (mesh.isMesh) found.push(mesh.material as THREE.MeshStandardMaterial);
  });
  return found;
}

test('a resource loads once; each instance gets materials of its own over shared geometry and textures', async () => {
  const { meshes, asked, warnings } = setUp();
  const [a, b] = await Promise.all([meshes.load({ pack: 'cars.rpk', id: 1 }), meshes.load({ pack: 'cars.rpk', id: 1 })]);
  assert.deepEqual(asked, ['cars.rpk:1']);
  assert.deepEqual(warnings, []);
  const [ma] = materialsOf(a.object);
  const [mb] = materialsOf(b.object);
  assert.ok(ma && mb);
  assert.notEqual(ma, mb);
  assert.ok(ma.map, 'the texture is on the material');
  assert.equal(ma.map, mb.map);
  assert.equal((a.object.children[0] as THREE.Mesh).geometry, (b.object.children[0] as THREE.Mesh).geometry);
  // The game's centimetres become metres.
  assert.equal(a.object.scale.x, 0.01);

  ma.color.setHex(0xff0000);
  assert.equal(mb.color.getHex(), 0xffffff);
  let disposed = false;
  ma.addEventListener('dispose', () => (disposed = true));
  a.dispose();
  assert.equal(disposed, true);
});

test('a texture that fails is a warning and leaves the diffuse colour; a failed resource is tried again', async () => {
  const { meshes, asked, warnings, failNext } = setUp();
  const shown = await meshes.load({ pack: 'cars.rpk', id: 2 });
  assert.equal(materialsOf(shown.object)[0].map, null);
  assert.deepEqual(warnings, ['Texture cars/missing.tga: Asset missing: cars/missing.tga']);

  failNext();
  await assert.rejects(meshes.load({ pack: 'cars.rpk', id: 3 }), /RPAK: truncated/);
  await meshes.load({ pack: 'cars.rpk', id: 3 });
  assert.deepEqual(asked, ['cars.rpk:2', 'cars.rpk:3', 'cars.rpk:3']);

  meshes.dispose();
  await assert.rejects(meshes.load({ pack: 'cars.rpk', id: 2 }), /closed/);
});
