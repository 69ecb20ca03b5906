// The page of the Viewer's end-to-end test: shows generated SCX files
// through the Viewer kit (the SCX worker, texture lists, core decoders, the
// web view's JPEG decoder) and leaves what it saw in window.viewerResult.
import { CoreModule } from '../../web/src/core/core_module';
import { ViewerKit } from '../../web/src/viewer/viewer_kit';
import { FixtureWriter as Writer } from '../../web/src/viewer/fixture_writer';

function box(): Uint8Array {
  // 6 faces × 4 vertices, position + uv, size 200 cm, texture 0
  const faces: [number[], number[], number[]][] = [
    [[1, 0, 0], [0, 1, 0], [0, 0, 1]], [[-1, 0, 0], [0, 0, 1], [0, 1, 0]],
    [[0, 1, 0], [0, 0, 1], [1, 0, 0]], [[0, -1, 0], [1, 0, 0], [0, 0, 1]],
    [[0, 0, 1], [1, 0, 0], [0, 1, 0]], [[0, 0, -1], [0, 1, 0], [1, 0, 0]],
  ];
  const vertices = new Writer().u32(24, 0x201);
  const indices = new Writer().u32(36);
  faces.forEach(([n, u, v], f) => {
    for (const [a, b] of [[-1, -1], [1, -1], [1, 1], [-1, 1]]) {
      vertices.f32(100 * (n[0] + a * u[0] + b * v[0]), 100 * (n[1] + a * u[1] + b * v[1]), 100 * (n[2] + a * u[2] + b * v[2]));
      vertices.f32((a + 1) / 2, (b + 1) / 2);
    }
    const o = f * 4;
    indices.u16(o, o + 1, o + 2, o, o + 2, o + 3);
  });
  const slot = new Writer().u32(0, 0, 0).f32(1, 1, 0, 0).done();
  const material = new Writer().u32(1, 0, 1, 0x06000000).append(slot).done();
  const chunks: [number, Uint8Array][] = [[0, material], [4, vertices.done()], [5, indices.done()]];
  const file = new Writer().text('INVO').u32(4, chunks.length);
  let offset = 12 + 8 * chunks.length;
  for (const [type, payload] of chunks) { file.u32(type, offset); offset += 8 + payload.length; }
  for (const [type, payload] of chunks) file.u32(type, 8 + payload.length).append(payload);
  return file.done();
}

function redTga(): Uint8Array {
  const w = new Writer().u8(0, 0, 2).u16(0, 0).u8(0).u16(0, 0, 4, 4).u8(24, 0x20);
  for (let i = 0; i < 16; i++) w.u8(20, 20, 230);
  return w.done();
}

async function jpeg(color: string, width: number, height: number): Promise<Uint8Array> {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d')!;
  context.fillStyle = color;
  context.fillRect(0, 0, width, height);
  return new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.95 })).arrayBuffer());
}

type Files = Record<string, Uint8Array>;

function filesOf(files: Files) {
  return {
    read: async (path: string) => {
      const bytes = files[path];
      if (!bytes) throw new Error(`Asset missing: ${path}`);
      return bytes;
    },
    isKnownPath: (path: string) => path in files,
  };
}

async function pixelsOf(png: Blob): Promise<{ centre: number[]; corner: number[] }> {
  const bitmap = await createImageBitmap(png);
  const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d', { willReadFrequently: true })!;
  context.drawImage(bitmap, 0, 0);
  const at = (x: number, y: number) => [...context.getImageData(x, y, 1, 1).data];
  return { centre: at(bitmap.width >> 1, bitmap.height >> 1), corner: at(2, 2) };
}

function ptxFile(levels: { colour: Uint8Array; alpha?: Uint8Array }[], width: number, height: number): Uint8Array {
  const w = new Writer().u32(0, levels.length, width, height);
  for (const { colour, alpha } of levels) {
    const alphaSize = alpha?.length ?? 0;
    w.u32(colour.length + alphaSize, colour.length, alphaSize, 0).f32(0).append(colour);
    if (alpha) w.append(alpha);
  }
  return w.done();
}

async function main() {
  const core = await CoreModule.load(new URL('velk-core.wasm', location.href), { report: () => {} });
  const kit = new ViewerKit(document.getElementById('view')!, core);
  const files: Files = {
    'meshes/box.scx': box(),
    'meshes/box.tex': new TextEncoder().encode('red.tga\r\n'),
    'meshes/red.tga': redTga(),
  };
  // The mesh with a texture list naming a missing file keeps its diffuse colour.
  const untextured = await kit.showScx(filesOf({ ...files, 'meshes/box.tex': new TextEncoder().encode('gone.tga') }), 'meshes/box.scx');
  const plain = await pixelsOf(await kit.viewer.captureFrame());

  // Shown last, so that it stays on screen for the screenshot.
  const shown = await kit.showScx(filesOf(files), 'meshes/box.scx');
  const textured = await pixelsOf(await kit.viewer.captureFrame());
  // Nothing drives the view: only the render has work, so only it is timed.
  const profile = [...kit.viewer.profiler.timings.keys()];

  // PTX through the web view's JPEG decoder: blue colour, grey alpha, smallest level first.
  const small = await jpeg('#0000ff', 4, 2);
  const colour = await jpeg('#0000ff', 8, 4);
  const alpha = await jpeg('#808080', 8, 4);
  const decoded = await kit.textures.decodePtx(ptxFile([{ colour: small }, { colour, alpha }], 8, 4));
  const opaque = await kit.textures.decodePtx(ptxFile([{ colour }], 8, 4));
  let mismatch = '';
  try {
    await kit.textures.decodePtx(ptxFile([{ colour }], 16, 4));
  } catch (error) {
    mismatch = (error as Error).message;
  }
  const flareBytes = ptxFile([{ colour: await jpeg('#ffffff', 256, 256), alpha: await jpeg('#404040', 200, 256) }], 256, 256);
  const flare = await kit.textures.lampFlareImage(flareBytes, 'fx/flare.ptx');
  const usesWorker = kit.parser.usesWorker;

  // A page whose worker cannot start parses on its own thread.
  const fallback = new ViewerKit(document.getElementById('fallback')!, core, undefined, () => {
    throw new Error('workers unavailable');
  });
  const local = await fallback.showScx(filesOf(files), 'meshes/box.scx');
  const localUsesWorker = fallback.parser.usesWorker;
  fallback.dispose();

  (window as unknown as { viewerResult: unknown }).viewerResult = {
    summary: shown.summary,
    warnings: shown.warnings,
    untexturedWarnings: untextured.warnings,
    usesWorker,
    textured,
    profile,
    plain,
    ptx: [decoded.width, decoded.height, ...decoded.pixels.subarray(0, 4)],
    opaqueAlpha: opaque.pixels[3],
    mismatch,
    flare: [flare.width, flare.height, flare.pixels[3]],
    fallback: [local.summary, localUsesWorker],
  };
}

main().catch((error) => ((window as unknown as { viewerResult: unknown }).viewerResult = { error: String(error?.stack ?? error) }));
