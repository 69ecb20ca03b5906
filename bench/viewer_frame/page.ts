// The Viewer's CPU time per frame for a scene of 500 textured meshes, in the
// browser: one generated SCX file of 500 boxes with 8 TGA textures, shown
// through the same path the workbench uses, then the same number of frames
// with the scene cleared, side by side. Results land in window.benchResult.
import { CoreModule } from '../../web/src/core/core_module';
import { ViewerKit } from '../../web/src/viewer/viewer_kit';
import { FixtureWriter as Writer } from '../../web/src/viewer/fixture_writer';

const MESHES = 500;
const TEXTURES = 8;
const FRAMES = 240;

// 500 boxes of 40 cm on a grid, 24 vertices each with normals and uv.
function scene(): Uint8Array {
  const faces = [
    [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [[-1, 0, 0], [0, 0, 1], [0, 1, 0]],
    [[0, 1, 0], [0, 0, 1], [1, 0, 0]], [[0, -1, 0], [1, 0, 0], [0, 0, 1]],
    [[0, 0, 1], [1, 0, 0], [0, 1, 0]], [[0, 0, -1], [0, 1, 0], [1, 0, 0]],
  ];
  const chunks: [number, Uint8Array][] = [];
  for (let m = 0; m < MESHES; m++) {
    const [x, z] = [(m % 25) * 60 - 720, Math.floor(m / 25) * 60 - 570];
    const slot = new Writer().u32(m % TEXTURES, 0, 0).f32(1, 1, 0, 0).done();
    chunks.push([0, new Writer().u32(1, 0, 1, 0x06000000).append(slot).done()]);
    const vertices = new Writer().u32(24, 0x1 | 0x40 | 0x200);
    const indices = new Writer().u32(36);
    faces.forEach(([n, u, v], f) => {
      for (const [a, b] of [[-1, -1], [1, -1], [1, 1], [-1, 1]]) {
        vertices.f32(x + 20 * (n[0] + a * u[0] + b * v[0]), 20 + 20 * (n[1] + a * u[1] + b * v[1]), z + 20 * (n[2] + a * u[2] + b * v[2]));
        vertices.f32(n[0], n[1], n[2], (a + 1) / 2, (b + 1) / 2);
      }
      indices.u16(f * 4, f * 4 + 1, f * 4 + 2, f * 4, f * 4 + 2, f * 4 + 3);
    });
    chunks.push([4, vertices.done()], [5, indices.done()]);
  }
  const file = new Writer().u8(0x49, 0x4e, 0x56, 0x4f).u32(4, chunks.length);
  let offset = 12 + 8 * chunks.length;
  for (const [type, payload] of chunks) {
    file.u32(type, offset);
    offset += 8 + payload.length;
  }
  for (const [type, payload] of chunks) file.u32(type, 8 + payload.length).append(payload);
  return file.done();
}

function texture(seed: number): Uint8Array {
  const w = new Writer().u8(0, 0, 2).u16(0, 0).u8(0).u16(0, 0, 64, 64).u8(24, 0x20);
  for (let i = 0; i < 64 * 64; i++) w.u8((i * 7 + seed * 40) & 255, (i >> 6) * 4, seed * 30);
  return w.done();
}

function summary(values: number[]) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { frames: values.length, medianMs: at(0.5), p90Ms: at(0.9), meanMs: values.reduce((s, v) => s + v, 0) / values.length };
}

// CPU milliseconds of the next `count` rendered frames, from the pacer's record.
function collect(kit: ViewerKit, count: number): Promise<{ cpu: number[]; render: number[] }> {
  const cpu: number[] = [];
  const render: number[] = [];
  return new Promise((resolve) => {
    kit.viewer.afterFrame = () => {
      render.push(kit.viewer.profiler.timings.get('Render CPU') ?? 0);
      if (render.length === count) resolve({ cpu, render });
    };
    const works = kit.viewer.framePacer.works;
    const push = works.push.bind(works);
    works.push = (...items: number[]) => {
      if (cpu.length < count) cpu.push(...items);
      return push(...items);
    };
  });
}

async function main() {
  const core = await CoreModule.load(new URL('velk-core.wasm', location.href), { report: () => {} });
  const kit = new ViewerKit(document.getElementById('view')!, core);
  kit.viewer.setFramePacing('vsync');
  const files: Record<string, Uint8Array> = { 'bench/scene.scx': scene() };
  const list: string[] = [];
  for (let t = 0; t < TEXTURES; t++) {
    files[`bench/t${t}.tga`] = texture(t);
    list.push(`t${t}.tga`);
  }
  files['bench/scene.tex'] = new TextEncoder().encode(list.join('\n'));
  const shown = await kit.showScx(
    { read: async (path) => files[path], isKnownPath: (path) => path in files },
    'bench/scene.scx',
  );
  kit.viewer.frameObject(shown.object);
  await collect(kit, 30); // warm-up: shaders compiled, textures uploaded
  const withScene = await collect(kit, FRAMES);
  const drawCalls = kit.viewer.renderer.info.render.calls;
  kit.viewer.clear();
  const empty = await collect(kit, FRAMES);
  (window as unknown as { benchResult: unknown }).benchResult = {
    scene: shown.summary,
    drawCalls,
    textured: { frameCpu: summary(withScene.cpu), renderCpu: summary(withScene.render) },
    empty: { frameCpu: summary(empty.cpu), renderCpu: summary(empty.render) },
  };
}

main().catch((error) => ((window as unknown as { benchResult: unknown }).benchResult = { error: String(error?.stack ?? error) }));
