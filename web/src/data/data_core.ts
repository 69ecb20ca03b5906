// The binding of the core's game data exports (engine/abi/data_exports.h):
// game paths, pack and saved-data parsing, game file source handles and
// virtual file system handles, each through the core's one call helper.
import type { CoreModule } from '../core/core_module';
import { CoreCalls, HandOver, type Lookup } from '../core/core_calls';

export type { Lookup };

export interface CatalogueRecord {
  path: string;
  size: number;
}

export interface RpakProperty {
  key: string;
  value: string;
  line: number;
}

export interface RpakEntryInfo {
  superId: number;
  typeId: number;
  type: number;
  flags: number;
  compatibility: number | null;
  offset: number;
  size: number;
  alias: string;
  properties?: RpakProperty[];
}

export interface RpakInfo {
  version: number;
  dependencies: { id: number; path: string; trailer: number }[];
  entries: RpakEntryInfo[];
  warnings: string[];
}

export interface VehicleSaveInfo {
  version: number;
  name: string | null;
  chassis: number;
  chassisResource: { pack: string; id: number } | string;
  partVersion: number;
  textureId: number;
  meshId: number;
  wear: number | null;
  tear: number | null;
  adjustedPosition: string | null;
  adjustedRotation: string | null;
}

export interface SdatInfo {
  type: number;
  flags: number;
  payloadSize: number;
  remountPacks: { ordinal: number; path: string }[];
  unsaved: { ordinal: number; kind: number; size: number }[];
  roundTrip: boolean;
  vehicle: VehicleSaveInfo | null;
}

export interface ResourceInfo {
  packPath: string;
  entry: RpakEntryInfo;
}

export interface ModelInfo {
  path: string;
  textures: string[];
}

export interface RuntimeTexture {
  pack: string;
  id: number;
}

// One overlay change the store must persist: bytes, or null for a deletion.
export interface OverlayChange {
  path: string;
  bytes: Uint8Array | null;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The transfer form of a catalogue: u32 count, then per record u32 path
// length, the UTF-8 path and the size as a u64, all little-endian.
export function encodeCatalogue(files: readonly CatalogueRecord[]): Uint8Array {
  const paths = files.map((file) => encoder.encode(file.path));
  const total = 4 + paths.reduce((sum, path) => sum + 12 + path.length, 0);
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  view.setUint32(0, files.length, true);
  let at = 4;
  files.forEach((file, i) => {
    view.setUint32(at, paths[i].length, true);
    out.set(paths[i], at + 4);
    at += 4 + paths[i].length;
    view.setBigUint64(at, BigInt(Math.max(0, Math.floor(file.size))), true);
    at += 8;
  });
  return out;
}

export class DataCore {
  private readonly calls: CoreCalls;

  constructor(readonly core: CoreModule) {
    this.calls = core.calls;
  }

  // --- paths and formats ------------------------------------------------

  normalizeGamePath(path: string): string {
    return this.calls.text('velk_data_normalize_game_path', path);
  }

  normalizePackPath(name: string): string {
    return this.calls.text('velk_data_normalize_pack_path', name);
  }

  isVehicleSavePath(path: string): boolean {
    return this.calls.json('velk_data_is_vehicle_save_path', path);
  }

  parseRpak(bytes: Uint8Array): RpakInfo {
    return this.calls.json('velk_data_parse_rpak', bytes);
  }

  parseSdat(bytes: Uint8Array): SdatInfo {
    return this.calls.json('velk_data_parse_sdat', bytes);
  }

  // --- game file sources -------------------------------------------------

  createSource(files: readonly CatalogueRecord[]): number {
    return this.calls.json('velk_data_source_create', encodeCatalogue(files));
  }

  releaseSource(source: number): void {
    this.calls.call('velk_data_source_release', source);
  }

  // The index of the catalogue record to read for a path as given.
  resolve(source: number, path: string): number {
    return this.calls.json('velk_data_source_resolve', source, path);
  }

  // The index of the record with this normalised path, or -1.
  indexOf(source: number, normalisedPath: string): number {
    const answer = this.calls.optionalBytes('velk_data_source_index_of', source, normalisedPath);
    return answer ? Number(decoder.decode(answer)) : -1;
  }

  // The bytes are written straight into a block the core takes over, so a
  // large pack is not held twice.
  providePack(source: number, path: string, bytes: Uint8Array): void {
    this.calls.call('velk_data_source_provide_pack', source, path, new HandOver(bytes));
  }

  failPack(source: number, path: string, message: string): void {
    this.calls.call('velk_data_source_fail_pack', source, path, message);
  }

  pack(source: number, name: string): Lookup<RpakInfo> {
    return this.calls.lookup('velk_data_source_pack', source, name);
  }

  resource(source: number, pack: string, id: number): Lookup<ResourceInfo> {
    return this.calls.lookup('velk_data_source_resource', source, pack, id >>> 0);
  }

  modelForResource(source: number, pack: string, id: number): Lookup<ModelInfo> {
    return this.calls.lookup('velk_data_source_model', source, pack, id >>> 0);
  }

  texturesForModelSource(source: number, path: string): Lookup<string[] | null> {
    return this.calls.lookup('velk_data_source_textures_for_model', source, path);
  }

  registerTexture(source: number, imagePath: string): RuntimeTexture {
    return this.calls.json('velk_data_source_register_texture', source, imagePath);
  }

  runtimeTextureSource(source: number, id: number): string | null {
    const answer = this.calls.optionalBytes('velk_data_source_runtime_texture', source, id >>> 0);
    return answer ? decoder.decode(answer) : null;
  }

  // --- virtual file systems ------------------------------------------------

  createFileSystem(): number {
    return this.calls.json('velk_vfs_create');
  }

  releaseFileSystem(fs: number): void {
    this.calls.call('velk_vfs_release', fs);
  }

  loadEntry(fs: number, path: string, bytes: Uint8Array | null): void {
    this.calls.call('velk_vfs_load_entry', fs, path, bytes ?? new Uint8Array(0), bytes ? 0 : 1);
  }

  indexOriginal(fs: number, path: string): void {
    this.calls.call('velk_vfs_index_original', fs, path);
  }

  mountOriginal(fs: number, path: string, bytes: Uint8Array): void {
    this.calls.call('velk_vfs_mount_original', fs, path, bytes);
  }

  read(fs: number, path: string): Uint8Array | null {
    return this.calls.optionalBytes('velk_vfs_read', fs, path);
  }

  exists(fs: number, path: string): boolean {
    return this.calls.json('velk_vfs_exists', fs, path);
  }

  shadows(fs: number, path: string): boolean {
    return this.calls.json('velk_vfs_shadows', fs, path);
  }

  write(fs: number, path: string, bytes: Uint8Array): void {
    this.calls.call('velk_vfs_write', fs, path, bytes);
  }

  delete(fs: number, path: string): boolean {
    return this.calls.json('velk_vfs_delete', fs, path);
  }

  copy(fs: number, from: string, to: string): boolean {
    return this.calls.json('velk_vfs_copy', fs, from, to);
  }

  move(fs: number, from: string, to: string): boolean {
    return this.calls.json('velk_vfs_move', fs, from, to);
  }

  overlayEntries(fs: number): [string, boolean][] {
    return this.calls.json('velk_vfs_overlay_entries', fs);
  }

  originalPaths(fs: number): string[] {
    return this.calls.json('velk_vfs_original_paths', fs);
  }

  // The oldest overlay change not yet handed to the store, or null.
  nextChange(fs: number): OverlayChange | null {
    const answer = this.calls.optionalBytes('velk_vfs_next_change', fs);
    if (!answer) return null;
    const length = new DataView(answer.buffer, answer.byteOffset).getUint32(1, true);
    const path = decoder.decode(answer.subarray(5, 5 + length));
    return { path, bytes: answer[0] === 1 ? answer.slice(5 + length) : null };
  }

  find(fs: number, source: number, pattern: string, flags: number): string[] {
    return this.calls.json('velk_vfs_find', fs, source, pattern, flags);
  }
}
