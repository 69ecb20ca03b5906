// The binding of the core's mesh and texture exports
// (engine/abi/formats_exports.h). Bytes are copied into core memory for the
// length of one call and answers are copied out of the formats result buffer
// before the next call, since memory growth detaches old views.
import type { CoreModule } from '../core/core_module';

const OK = 0;

interface FormatsExports {
  memory: WebAssembly.Memory;
  velk_alloc(size: number): number;
  velk_free(pointer: number): void;
  velk_formats_result_data(): number;
  velk_formats_result_size(): number;
  velk_scx_parse(bytes: number, size: number): number;
  velk_ptx_parse(bytes: number, size: number): number;
  velk_ptx_check_decoded(width: number, height: number, cw: number, ch: number, aw: number, ah: number): number;
  velk_lamp_flare_parse(bytes: number, size: number, path: number, pathSize: number): number;
  velk_dds_decode(bytes: number, size: number): number;
  velk_tga_decode(bytes: number, size: number): number;
  velk_texture_list_parse(bytes: number, size: number, path: number, pathSize: number): number;
}

// A failure the core reported, carrying its message text as it stands.
export class FormatsError extends Error {}

export interface TextureSlot {
  index: number;
  channel: number;
  tiling: number;
  scaleU: number;
  scaleV: number;
  offsetU: number;
  offsetV: number;
}

export interface ScxMesh {
  name: string;
  positions: Float32Array;
  normals: Float32Array;
  uv: Float32Array;
  uv2: Float32Array | null;
  uv3: Float32Array | null;
  colors: Uint8Array | null;
  indices: Uint32Array;
  diffuse: [number, number, number, number];
  textureIndex: number;
  textureMap: TextureSlot | null;
  paintMask: boolean;
  materialFlags: number;
  materialType: number | null;
  alphaReference: number | null;
  reflectionIndex: number | null;
  reflectionStrength: number;
  reflectionMap: TextureSlot | null;
  selfIllumIndex: number | null;
  selfIllumMap: TextureSlot | null;
  illuminationIndex: number | null;
  illuminationMap: TextureSlot | null;
  lightmapIndex: number | null;
  lightmapMap: TextureSlot | null;
  mixIndex: number | null;
  mixMap: TextureSlot | null;
  layer2Index: number | null;
  textureChannel: number | null;
  layer2Channel: number | null;
  bonePalette: Uint32Array;
  boneIndices: Uint8Array;
  boneWeights: Float32Array;
  // How the renderer treats the material (decided by the core).
  alphaUsable: boolean;
  alphaTest: number;
  paintMasked: boolean;
}

export interface ScxModel {
  version: number;
  meshes: ScxMesh[];
  warnings: string[];
}

export interface PtxInfo {
  width: number;
  height: number;
  levels: { color: [number, number]; alpha: [number, number] | null }[];
}

export interface LampFlareInfo {
  color: [number, number];
  alpha: [number, number];
}

export interface RgbaPixels {
  width: number;
  height: number;
  pixels: Uint8Array;
}

export interface TextureListLine {
  line: string;
  relative: string;
}

type ArrayRef = [number, number] | null;
type MeshJson = Omit<ScxMesh, 'positions' | 'normals' | 'uv' | 'uv2' | 'uv3' | 'colors' | 'indices' | 'bonePalette' | 'boneIndices' | 'boneWeights'> & {
  arrays: Record<'positions' | 'normals' | 'uv' | 'uv2' | 'uv3' | 'colors' | 'indices' | 'bonePalette' | 'boneIndices' | 'boneWeights', ArrayRef>;
};

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Turns the core's mesh package (see velk_scx_parse) into a model whose
// arrays are views into the package's buffer, so one transfer moves them all.
export function unpackScx(buffer: ArrayBuffer): ScxModel {
  const view = new DataView(buffer);
  const jsonLength = view.getUint32(0, true);
  const json = JSON.parse(decoder.decode(new Uint8Array(buffer, 4, jsonLength))) as {
    version: number;
    warnings: string[];
    meshes: MeshJson[];
  };
  const base = (4 + jsonLength + 3) & ~3;
  const f32 = (ref: ArrayRef) => (ref ? new Float32Array(buffer, base + ref[0], ref[1]) : null);
  const u32 = (ref: ArrayRef) => (ref ? new Uint32Array(buffer, base + ref[0], ref[1]) : null);
  const u8 = (ref: ArrayRef) => (ref ? new Uint8Array(buffer, base + ref[0], ref[1]) : null);
  const meshes = json.meshes.map(({ arrays, ...material }): ScxMesh => ({
    ...material,
    positions: f32(arrays.positions)!,
    normals: f32(arrays.normals)!,
    uv: f32(arrays.uv)!,
    uv2: f32(arrays.uv2),
    uv3: f32(arrays.uv3),
    colors: u8(arrays.colors),
    indices: u32(arrays.indices)!,
    bonePalette: u32(arrays.bonePalette)!,
    boneIndices: u8(arrays.boneIndices)!,
    boneWeights: f32(arrays.boneWeights)!,
  }));
  return { version: json.version, meshes, warnings: json.warnings };
}

export class FormatsCore {
  private readonly exports: FormatsExports;

  constructor(core: CoreModule) {
    this.exports = core.rawExports() as unknown as FormatsExports;
  }

  // The mesh package as a buffer of its own (see unpackScx).
  parseScxPackage(bytes: Uint8Array): ArrayBuffer {
    return this.call((e) => this.withBytes(bytes, (p, n) => e.velk_scx_parse(p, n))).buffer as ArrayBuffer;
  }

  parseScx(bytes: Uint8Array): ScxModel {
    return unpackScx(this.parseScxPackage(bytes));
  }

  parsePtx(bytes: Uint8Array): PtxInfo {
    return this.json(() => this.withBytes(bytes, (p, n) => this.exports.velk_ptx_parse(p, n)));
  }

  // Fails with "PTX: JPEG dimensions do not match" unless the decoded images have the header's size.
  checkPtxDecoded(info: PtxInfo, color: { width: number; height: number }, alpha: { width: number; height: number } | null): void {
    this.call((e) => e.velk_ptx_check_decoded(info.width, info.height, color.width, color.height, alpha?.width ?? 0, alpha?.height ?? 0));
  }

  parseLampFlare(bytes: Uint8Array, path: string): LampFlareInfo {
    return this.json(() => this.withBytes(bytes, (p, n) => this.withBytes(encoder.encode(path), (q, m) => this.exports.velk_lamp_flare_parse(p, n, q, m))));
  }

  decodeDds(bytes: Uint8Array): RgbaPixels {
    return this.image(() => this.withBytes(bytes, (p, n) => this.exports.velk_dds_decode(p, n)));
  }

  decodeTga(bytes: Uint8Array): RgbaPixels {
    return this.image(() => this.withBytes(bytes, (p, n) => this.exports.velk_tga_decode(p, n)));
  }

  parseTextureList(bytes: Uint8Array, scxPath: string): TextureListLine[] {
    return this.json(() => this.withBytes(bytes, (p, n) => this.withBytes(encoder.encode(scxPath), (q, m) => this.exports.velk_texture_list_parse(p, n, q, m))));
  }

  private image(run: () => number): RgbaPixels {
    const out = this.call(run);
    const view = new DataView(out.buffer);
    return { width: view.getUint32(0, true), height: view.getUint32(4, true), pixels: out.subarray(8) };
  }

  private json<T>(run: () => number): T {
    return JSON.parse(decoder.decode(this.call(run))) as T;
  }

  // Runs one export and copies the result buffer out; a failure throws its message.
  private call(run: (exports: FormatsExports) => number): Uint8Array<ArrayBuffer> {
    const status = run(this.exports);
    const e = this.exports;
    const out = new Uint8Array(e.velk_formats_result_size());
    out.set(new Uint8Array(e.memory.buffer, e.velk_formats_result_data(), out.length));
    if (status !== OK) throw new FormatsError(decoder.decode(out));
    return out;
  }

  private withBytes<T>(bytes: Uint8Array, call: (pointer: number, size: number) => T): T {
    const e = this.exports;
    const pointer = e.velk_alloc(bytes.length);
    if (pointer === 0) throw new FormatsError('core memory exhausted');
    try {
      new Uint8Array(e.memory.buffer, pointer, bytes.length).set(bytes);
      return call(pointer, bytes.length);
    } finally {
      e.velk_free(pointer);
    }
  }
}

// The list position a material's texture index stands for, or null: 65535
// and 0xFFFFFFFF mean none, and an index past the end of a one-texture list
// still means that texture.
export function textureListIndex(index: number, listSize: number): number | null {
  if (index === 65535 || index === 0xffffffff) return null;
  if (index >= 0 && index < listSize) return index;
  return listSize === 1 ? 0 : null;
}
