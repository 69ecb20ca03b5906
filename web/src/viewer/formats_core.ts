// The binding of the core's mesh and texture exports
// (engine/abi/formats_exports.h), through the core's one call helper.
import type { CoreModule } from '../core/core_module';
import type { CoreCalls } from '../core/core_calls';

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
  private readonly calls: CoreCalls;

  constructor(core: CoreModule) {
    this.calls = core.calls;
  }

  // The mesh package as a buffer of its own (see unpackScx).
  parseScxPackage(bytes: Uint8Array): ArrayBuffer {
    return this.calls.bytes('velk_scx_parse', bytes).buffer;
  }

  parseScx(bytes: Uint8Array): ScxModel {
    return unpackScx(this.parseScxPackage(bytes));
  }

  parsePtx(bytes: Uint8Array): PtxInfo {
    return this.calls.json('velk_ptx_parse', bytes);
  }

  // Fails with "PTX: JPEG dimensions do not match" unless the decoded images have the header's size.
  checkPtxDecoded(info: PtxInfo, color: { width: number; height: number }, alpha: { width: number; height: number } | null): void {
    this.calls.call('velk_ptx_check_decoded', info.width, info.height, color.width, color.height, alpha?.width ?? 0, alpha?.height ?? 0);
  }

  parseLampFlare(bytes: Uint8Array, path: string): LampFlareInfo {
    return this.calls.json('velk_lamp_flare_parse', bytes, path);
  }

  decodeDds(bytes: Uint8Array): RgbaPixels {
    return image(this.calls.bytes('velk_dds_decode', bytes));
  }

  decodeTga(bytes: Uint8Array): RgbaPixels {
    return image(this.calls.bytes('velk_tga_decode', bytes));
  }

  parseTextureList(bytes: Uint8Array, scxPath: string): TextureListLine[] {
    return this.calls.json('velk_texture_list_parse', bytes, scxPath);
  }
}

// u32 width, u32 height, then the RGBA pixels.
function image(answer: Uint8Array): RgbaPixels {
  const view = new DataView(answer.buffer, answer.byteOffset);
  return { width: view.getUint32(0, true), height: view.getUint32(4, true), pixels: answer.subarray(8) };
}

// The list position a material's texture index stands for, or null: 65535
// and 0xFFFFFFFF mean none, and an index past the end of a one-texture list
// still means that texture.
export function textureListIndex(index: number, listSize: number): number | null {
  if (index === 65535 || index === 0xffffffff) return null;
  if (index >= 0 && index < listSize) return index;
  return listSize === 1 ? 0 : null;
}
