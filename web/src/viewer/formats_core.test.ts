import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CoreError } from '../core/core_calls';
import { textureListIndex, unpackScx } from './formats_core';
import { FixtureWriter, loadFormatsCore, scxV4, tgaGrey } from './test_fixtures';

const formats = await loadFormatsCore();

test('SCX meshes come from the core with their arrays and material', () => {
  const model = formats.parseScx(scxV4([{ name: 'hull', texture: 3, triangles: 2 }, { name: 'glass', texture: 0, triangles: 1 }]));
  assert.equal(model.version, 4);
  assert.deepEqual(model.warnings, []);
  assert.deepEqual(
    model.meshes.map((mesh) => [mesh.name, mesh.textureIndex, mesh.positions.length, [...mesh.indices]]),
    [
      ['hull', 3, 12, [0, 1, 2, 0, 2, 3]],
      ['glass', 0, 9, [0, 1, 2]],
    ],
  );
  const hull = model.meshes[0];
  assert.ok(hull.positions instanceof Float32Array);
  assert.equal(hull.positions[3 * 3 + 2], 3);
  assert.deepEqual([...hull.uv.subarray(0, 4)], [0, 0.5, 0.25, 0.5]);
  assert.deepEqual([...hull.normals], new Array(12).fill(0));
  assert.equal(hull.uv2, null);
  assert.equal(hull.colors, null);
  assert.deepEqual(hull.textureMap, { index: 3, channel: 0, tiling: 0, scaleU: 1, scaleV: 1, offsetU: 0, offsetV: 0 });
  assert.equal(hull.alphaTest, 0.5);
  assert.equal(hull.materialType, 1);
  // One buffer holds every array, so a worker can transfer it in one piece.
  assert.equal(hull.positions.buffer, model.meshes[1].indices.buffer);
});

test('a package survives a copy of its buffer', () => {
  const buffer = formats.parseScxPackage(scxV4([{ name: 'a', texture: 0, triangles: 1 }]));
  const copy = buffer.slice(0);
  assert.deepEqual([...unpackScx(copy).meshes[0].indices], [0, 1, 2]);
});

test('reader failures carry the exact message', () => {
  const cases: [Uint8Array, string][] = [
    [new FixtureWriter().text('INVX').done(), 'Not an INVO mesh'],
    [new FixtureWriter().text('INVO').u32(2).done(), 'Unsupported SCX version 2'],
    [new FixtureWriter().text('INVO').u32(4, 1, 4, 20, 4, 16, 0, 0).done(), 'SCX v4: vertices before mesh'],
  ];
  for (const [bytes, message] of cases) assert.throws(() => formats.parseScx(bytes), new CoreError(message));
  assert.throws(() => formats.decodeDds(Uint8Array.of(1, 2, 3, 4)), { message: 'Unsupported DDS image' });
  assert.throws(() => formats.parsePtx(Uint8Array.of(1, 0, 0, 0)), { message: 'PTX: invalid header' });
});

test('TGA and DDS images decode to RGBA in the core', () => {
  assert.deepEqual(formats.decodeTga(tgaGrey(10, 200)), {
    width: 2,
    height: 1,
    pixels: Uint8Array.of(10, 10, 10, 255, 200, 200, 200, 255),
  });
  const dds = new FixtureWriter().text('DDS ').u32(124, 0x1007, 4, 4, 0, 0, 1);
  for (let i = 0; i < 11; i++) dds.u32(0);
  dds.u32(32, 4).text('DXT1').u32(0, 0, 0, 0, 0, 0x1000, 0, 0, 0, 0);
  dds.u16(0xf800, 0xf800).u32(0);
  const image = formats.decodeDds(dds.done());
  assert.equal(image.width, 4);
  assert.deepEqual([...image.pixels.subarray(60, 64)], [255, 0, 0, 255]);
});

test('PTX levels are byte ranges and decoded sizes are checked', () => {
  const jpeg = Uint8Array.of(0xff, 0xd8, 1, 2);
  const ptx = new FixtureWriter().u32(0, 1, 16, 8).u32(8, 4, 4, 0).f32(0).append(jpeg).append(jpeg).done();
  const info = formats.parsePtx(ptx);
  assert.deepEqual(info, { width: 16, height: 8, levels: [{ color: [36, 4], alpha: [40, 4] }] });
  formats.checkPtxDecoded(info, { width: 16, height: 8 }, { width: 16, height: 8 });
  assert.throws(() => formats.checkPtxDecoded(info, { width: 16, height: 8 }, { width: 8, height: 8 }), {
    message: 'PTX: JPEG dimensions do not match',
  });
  assert.deepEqual(formats.parseLampFlare(ptx, 'fx/lamp.ptx'), { color: [36, 4], alpha: [40, 4] });
  assert.throws(() => formats.parseLampFlare(ptx.subarray(0, 40), 'fx/lamp.ptx'), { message: 'Invalid lamp flare PTX: fx/lamp.ptx' });
});

test('texture lists give each line and its form relative to the mesh', () => {
  const bytes = new FixtureWriter().text('body.ptx\r\n\r\n  textures/tyre.dds \n').done();
  assert.deepEqual(formats.parseTextureList(bytes, 'cars/x/body.scx'), [
    { line: 'body.ptx', relative: 'cars/x/body.ptx' },
    { line: 'textures/tyre.dds', relative: 'cars/x/textures/tyre.dds' },
  ]);
});

test('texture index mapping', () => {
  assert.equal(textureListIndex(3, 1), 0);
  assert.equal(textureListIndex(1, 3), 1);
  assert.equal(textureListIndex(3, 3), null);
  assert.equal(textureListIndex(65535, 1), null);
  assert.equal(textureListIndex(0xffffffff, 1), null);
});
