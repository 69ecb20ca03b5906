// Fixtures for the viewer's tests: the core module, and mesh and image files
// built from their byte layout.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { CoreModule } from '../core/core_module';
import { FormatsCore } from './formats_core';
import { FixtureWriter as Writer } from './fixture_writer';

export async function loadFormatsCore(): Promise<FormatsCore> {
  const path = process.env.VELK_CORE_WASM;
  assert.ok(path, 'VELK_CORE_WASM must name the built core module');
  return new FormatsCore(await CoreModule.load(new Uint8Array(readFileSync(path)), { report: () => {} }));
}

// A version-4 mesh: one material (named, main texture `texture`) per triangle
// count given, each a fan of position+uv vertices.
export function scxV4(groups: { name: string; texture: number; triangles: number }[]): Uint8Array<ArrayBuffer> {
  const chunks: [number, Uint8Array][] = [];
  for (const group of groups) {
    const name = new Writer().text(group.name.padEnd(32, '\0')).done();
    const slot = new Writer().u32(group.texture, 0, 0).f32(1, 1, 0, 0).done();
    chunks.push([0, new Writer().u32(1, 0, 2, 0x08000000).append(name).u32(0x06000000).append(slot).done()]);
    const vertices = new Writer().u32(group.triangles + 2, 0x201);
    for (let v = 0; v < group.triangles + 2; v++) vertices.f32(Math.cos(v), Math.sin(v), v, v / 4, 0.5);
    chunks.push([4, vertices.done()]);
    const indices = new Writer().u32(group.triangles * 3);
    for (let t = 0; t < group.triangles; t++) indices.u16(0, t + 1, t + 2);
    chunks.push([5, indices.done()]);
  }
  const file = new Writer().text('INVO').u32(4, chunks.length);
  let offset = 12 + 8 * chunks.length;
  for (const [type, payload] of chunks) {
    file.u32(type, offset);
    offset += 8 + payload.length;
  }
  for (const [type, payload] of chunks) file.u32(type, 8 + payload.length).append(payload);
  return file.done();
}

// A 2 × 1 greyscale TGA, top row first.
export function tgaGrey(left: number, right: number): Uint8Array<ArrayBuffer> {
  return new Writer().u8(0, 0, 3).u16(0, 0).u8(0).u16(0, 0, 2, 1).u8(8, 0x20, left, right).done();
}

export { FixtureWriter } from './fixture_writer';
