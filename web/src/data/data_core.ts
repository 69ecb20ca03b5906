// The binding of the core's game data exports (engine/abi/data_exports.h):
// game paths, pack and saved-data parsing, game file source handles and
// virtual file system handles. Strings and bytes are copied into core memory
// for the length of one call; answers are copied out of the data result
// buffer before the next call, since memory growth detaches old views.
import type { CoreModule } from '../core/core_module';

const OK = 0;
const FAILED = 1;
const PENDING = 2;

interface DataExports {
  memory: WebAssembly.Memory;
  velk_alloc(size: number): number;
  velk_free(pointer: number): void;
  velk_data_result_data(): number;
  velk_data_result_size(): number;
  velk_data_normalize_game_path(path: number, size: number): number;
  velk_data_normalize_pack_path(path: number, size: number): number;
  velk_data_is_vehicle_save_path(path: number, size: number): number;
  velk_data_parse_rpak(bytes: number, size: number): number;
  velk_data_rpak_entry_count(bytes: number, size: number): number;
  velk_data_parse_sdat(bytes: number, size: number): number;
  velk_data_source_create(catalogue: number, size: number): number;
  velk_data_source_release(source: number): void;
  velk_data_source_resolve(source: number, path: number, size: number): number;
  velk_data_source_index_of(source: number, path: number, size: number): number;
  velk_data_source_provide_pack(source: number, path: number, pathSize: number, bytes: number, size: number): void;
  velk_data_source_fail_pack(source: number, path: number, pathSize: number, message: number, size: number): void;
  velk_data_source_pack(source: number, pack: number, size: number): number;
  velk_data_source_resource(source: number, pack: number, size: number, id: number): number;
  velk_data_source_model(source: number, pack: number, size: number, id: number): number;
  velk_data_source_textures_for_model(source: number, path: number, size: number): number;
  velk_data_source_register_texture(source: number, path: number, size: number): number;
  velk_data_source_runtime_texture(source: number, id: number): number;
  velk_vfs_create(): number;
  velk_vfs_release(fs: number): void;
  velk_vfs_load_entry(fs: number, path: number, pathSize: number, bytes: number, size: number, deleted: number): void;
  velk_vfs_index_original(fs: number, path: number, size: number): void;
  velk_vfs_mount_original(fs: number, path: number, pathSize: number, bytes: number, size: number): void;
  velk_vfs_read(fs: number, path: number, size: number): number;
  velk_vfs_exists(fs: number, path: number, size: number): number;
  velk_vfs_shadows(fs: number, path: number, size: number): number;
  velk_vfs_write(fs: number, path: number, pathSize: number, bytes: number, size: number): number;
  velk_vfs_delete(fs: number, path: number, size: number): number;
  velk_vfs_copy(fs: number, from: number, fromSize: number, to: number, toSize: number): number;
  velk_vfs_move(fs: number, from: number, fromSize: number, to: number, toSize: number): number;
  velk_vfs_overlay_entries(fs: number): void;
  velk_vfs_original_paths(fs: number): void;
  velk_vfs_next_change(fs: number): number;
  velk_vfs_find(fs: number, source: number, pattern: number, size: number, flags: number): void;
}

// A failure the core reported, carrying its message text as it stands.
export class DataError extends Error {}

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

// What a lookup that may need packs answers: a value, or the normalised
// path of the pack it waits for.
export type Lookup<T> = { value: T } | { awaitedPack: string };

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
  private readonly exports: DataExports;

  constructor(readonly core: CoreModule) {
    this.exports = core.rawExports() as unknown as DataExports;
  }

  // --- paths and formats ------------------------------------------------

  normalizeGamePath(path: string): string {
    return this.textAnswer(this.withText(path, (p, n) => this.exports.velk_data_normalize_game_path(p, n)));
  }

  normalizePackPath(name: string): string {
    return this.textAnswer(this.withText(name, (p, n) => this.exports.velk_data_normalize_pack_path(p, n)));
  }

  isVehicleSavePath(path: string): boolean {
    return this.withText(path, (p, n) => this.exports.velk_data_is_vehicle_save_path(p, n)) === 1;
  }

  parseRpak(bytes: Uint8Array): RpakInfo {
    return JSON.parse(this.textAnswer(this.withBytes(bytes, (p, n) => this.exports.velk_data_parse_rpak(p, n))));
  }

  // Parses a pack in the core and counts its entries (-1: it does not parse).
  rpakEntryCount(bytes: Uint8Array): number {
    return this.withBytes(bytes, (p, n) => this.exports.velk_data_rpak_entry_count(p, n));
  }

  parseSdat(bytes: Uint8Array): SdatInfo {
    return JSON.parse(this.textAnswer(this.withBytes(bytes, (p, n) => this.exports.velk_data_parse_sdat(p, n))));
  }

  // --- game file sources -------------------------------------------------

  createSource(files: readonly CatalogueRecord[]): number {
    const handle = this.withBytes(encodeCatalogue(files), (p, n) => this.exports.velk_data_source_create(p, n));
    if (handle === 0) throw new DataError(this.answerText());
    return handle;
  }

  releaseSource(source: number): void {
    this.exports.velk_data_source_release(source);
  }

  // The index of the catalogue record to read for a path as given.
  resolve(source: number, path: string): number {
    return Number(this.textAnswer(this.withText(path, (p, n) => this.exports.velk_data_source_resolve(source, p, n))));
  }

  indexOf(source: number, normalisedPath: string): number {
    return this.withText(normalisedPath, (p, n) => this.exports.velk_data_source_index_of(source, p, n));
  }

  providePack(source: number, path: string, bytes: Uint8Array): void {
    // The core takes over the block the bytes are written into.
    const block = this.exports.velk_alloc(bytes.length);
    if (block === 0) throw new DataError('core memory exhausted');
    new Uint8Array(this.exports.memory.buffer, block, bytes.length).set(bytes);
    this.withText(path, (p, n) => this.exports.velk_data_source_provide_pack(source, p, n, block, bytes.length));
  }

  failPack(source: number, path: string, message: string): void {
    this.withText(path, (p, n) =>
      this.withText(message, (m, k) => this.exports.velk_data_source_fail_pack(source, p, n, m, k)),
    );
  }

  pack(source: number, name: string): Lookup<RpakInfo> {
    return this.lookup(this.withText(name, (p, n) => this.exports.velk_data_source_pack(source, p, n)));
  }

  resource(source: number, pack: string, id: number): Lookup<ResourceInfo> {
    return this.lookup(this.withText(pack, (p, n) => this.exports.velk_data_source_resource(source, p, n, id >>> 0)));
  }

  modelForResource(source: number, pack: string, id: number): Lookup<ModelInfo> {
    return this.lookup(this.withText(pack, (p, n) => this.exports.velk_data_source_model(source, p, n, id >>> 0)));
  }

  texturesForModelSource(source: number, path: string): Lookup<string[] | null> {
    return this.lookup(this.withText(path, (p, n) => this.exports.velk_data_source_textures_for_model(source, p, n)));
  }

  registerTexture(source: number, imagePath: string): RuntimeTexture {
    return JSON.parse(
      this.textAnswer(this.withText(imagePath, (p, n) => this.exports.velk_data_source_register_texture(source, p, n))),
    );
  }

  runtimeTextureSource(source: number, id: number): string | null {
    return JSON.parse(this.textAnswer(this.exports.velk_data_source_runtime_texture(source, id >>> 0)));
  }

  // --- virtual file systems ------------------------------------------------

  createFileSystem(): number {
    return this.exports.velk_vfs_create();
  }

  releaseFileSystem(fs: number): void {
    this.exports.velk_vfs_release(fs);
  }

  loadEntry(fs: number, path: string, bytes: Uint8Array | null): void {
    this.withText(path, (p, n) =>
      this.withBytes(bytes ?? new Uint8Array(0), (b, k) => this.exports.velk_vfs_load_entry(fs, p, n, b, k, bytes ? 0 : 1)),
    );
  }

  indexOriginal(fs: number, path: string): void {
    this.withText(path, (p, n) => this.exports.velk_vfs_index_original(fs, p, n));
  }

  mountOriginal(fs: number, path: string, bytes: Uint8Array): void {
    this.withText(path, (p, n) => this.withBytes(bytes, (b, k) => this.exports.velk_vfs_mount_original(fs, p, n, b, k)));
  }

  read(fs: number, path: string): Uint8Array | null {
    const found = this.withText(path, (p, n) => this.exports.velk_vfs_read(fs, p, n));
    return found === 1 ? this.answerBytes() : null;
  }

  exists(fs: number, path: string): boolean {
    return this.withText(path, (p, n) => this.exports.velk_vfs_exists(fs, p, n)) === 1;
  }

  shadows(fs: number, path: string): boolean {
    return this.withText(path, (p, n) => this.exports.velk_vfs_shadows(fs, p, n)) === 1;
  }

  write(fs: number, path: string, bytes: Uint8Array): void {
    const status = this.withText(path, (p, n) => this.withBytes(bytes, (b, k) => this.exports.velk_vfs_write(fs, p, n, b, k)));
    if (status !== OK) throw new DataError(this.answerText());
  }

  delete(fs: number, path: string): boolean {
    return this.withText(path, (p, n) => this.exports.velk_vfs_delete(fs, p, n)) === 1;
  }

  copy(fs: number, from: string, to: string): boolean {
    return this.withText(from, (f, m) => this.withText(to, (t, n) => this.exports.velk_vfs_copy(fs, f, m, t, n))) === 1;
  }

  move(fs: number, from: string, to: string): boolean {
    return this.withText(from, (f, m) => this.withText(to, (t, n) => this.exports.velk_vfs_move(fs, f, m, t, n))) === 1;
  }

  overlayEntries(fs: number): [string, boolean][] {
    this.exports.velk_vfs_overlay_entries(fs);
    return JSON.parse(this.answerText());
  }

  originalPaths(fs: number): string[] {
    this.exports.velk_vfs_original_paths(fs);
    return JSON.parse(this.answerText());
  }

  // The oldest overlay change not yet handed to the store, or null.
  nextChange(fs: number): OverlayChange | null {
    const kind = this.exports.velk_vfs_next_change(fs);
    if (kind < 0) return null;
    const answer = this.answerBytes();
    const length = new DataView(answer.buffer, answer.byteOffset).getUint32(0, true);
    const path = decoder.decode(answer.subarray(4, 4 + length));
    return { path, bytes: kind === 1 ? answer.slice(4 + length) : null };
  }

  find(fs: number, source: number, pattern: string, flags: number): string[] {
    this.withText(pattern, (p, n) => this.exports.velk_vfs_find(fs, source, p, n, flags));
    return JSON.parse(this.answerText());
  }

  // --- marshalling -----------------------------------------------------------

  private lookup<T>(status: number): Lookup<T> {
    const text = this.answerText();
    if (status === PENDING) return { awaitedPack: text };
    if (status === FAILED) throw new DataError(text);
    return { value: JSON.parse(text) as T };
  }

  private textAnswer(status: number): string {
    const text = this.answerText();
    if (status !== OK) throw new DataError(text);
    return text;
  }

  private answerText(): string {
    return decoder.decode(this.answerView());
  }

  private answerBytes(): Uint8Array {
    return this.answerView().slice();
  }

  private answerView(): Uint8Array {
    return new Uint8Array(this.exports.memory.buffer, this.exports.velk_data_result_data(), this.exports.velk_data_result_size());
  }

  private withText<T>(text: string, call: (pointer: number, size: number) => T): T {
    return this.withBytes(encoder.encode(text), call);
  }

  private withBytes<T>(bytes: Uint8Array, call: (pointer: number, size: number) => T): T {
    const pointer = this.exports.velk_alloc(bytes.length);
    if (pointer === 0) throw new DataError('core memory exhausted');
    try {
      new Uint8Array(this.exports.memory.buffer, pointer, bytes.length).set(bytes);
      return call(pointer, bytes.length);
    } finally {
      this.exports.velk_free(pointer);
    }
  }
}
