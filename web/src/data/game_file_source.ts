// Everything the engine knows about the game folder: the catalogue of its
// files, the index by normalised game path, an asynchronous read, and the
// resource store of this source (packs read at most once, resources,
// models, runtime textures). The index and the store live in the core; this
// side reads the bytes the core asks for: every pack a lookup names at once
// is read side by side, each pack once however many lookups wait for it, and
// the core keeps what it was given, so asking again reads and parses nothing
// twice.
import { CoreError } from '../core/core_calls';
import { DataCore, type CatalogueRecord, type Lookup, type ModelInfo, type ResourceInfo, type RpakInfo, type RuntimeTexture } from './data_core';

export type FileReader = (path: string) => Promise<Uint8Array>;

// byPath as consumers use it: lookups by normalised game path.
export interface PathIndex {
  has(normalisedPath: string): boolean;
  get(normalisedPath: string): CatalogueRecord | undefined;
}

export class GameFileSource {
  readonly byPath: PathIndex;
  private readonly handle: number;
  private readonly packReads = new Map<string, Promise<void>>();
  private disposed = false;

  constructor(
    readonly data: DataCore,
    readonly files: readonly CatalogueRecord[],
    readonly reader: FileReader,
  ) {
    this.handle = data.createSource(files);
    this.byPath = {
      has: (path) => this.recordIndex(path) >= 0,
      get: (path) => {
        const index = this.recordIndex(path);
        return index >= 0 ? this.files[index] : undefined;
      },
    };
  }

  // The file's bytes, read through the record's own form of its path.
  // Invalid paths fail with "Invalid relative asset path", unknown ones with
  // "Asset missing: {path}".
  async read(path: string): Promise<Uint8Array> {
    this.checkLive();
    const record = this.files[this.data.resolve(this.handle, path)];
    return this.reader(record.path);
  }

  pack(name: string): Promise<RpakInfo> {
    return this.complete(() => this.data.pack(this.handle, name));
  }

  resource(pack: string, id: number): Promise<ResourceInfo> {
    return this.complete(() => this.data.resource(this.handle, pack, id));
  }

  modelForResource(pack: string, id: number): Promise<ModelInfo> {
    return this.complete(() => this.data.modelForResource(this.handle, pack, id));
  }

  texturesForModelSource(scxPath: string): Promise<string[] | null> {
    return this.complete(() => this.data.texturesForModelSource(this.handle, scxPath));
  }

  registerTexture(imagePath: string): RuntimeTexture {
    this.checkLive();
    return this.data.registerTexture(this.handle, imagePath);
  }

  runtimeTextureSource(id: number): string | null {
    this.checkLive();
    return this.data.runtimeTextureSource(this.handle, id);
  }

  // A lookup of another room over this source's handle, completed as this
  // source's own lookups are (the packs it waits for are read and given).
  lookup<T>(ask: (handle: number) => Lookup<T>): Promise<T> {
    return this.complete(() => ask(this.handle));
  }

  // The core-side handle, for core calls that take a source (file search).
  get coreHandle(): number {
    return this.handle;
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.data.releaseSource(this.handle);
  }

  private recordIndex(normalisedPath: string): number {
    this.checkLive();
    return this.data.indexOf(this.handle, normalisedPath);
  }

  // Asks the core until the lookup no longer waits for packs, reading the
  // packs of each answer together; concurrent lookups share the read of a pack.
  private async complete<T>(ask: () => Lookup<T>): Promise<T> {
    for (;;) {
      this.checkLive();
      const answer = ask();
      if ('value' in answer) return answer.value;
      await Promise.all(answer.awaitedFiles.map((path) => this.readPack(path)));
    }
  }

  private readPack(path: string): Promise<void> {
    let pending = this.packReads.get(path);
    if (!pending) {
      pending = this.read(path).then(
        (bytes) => {
          if (!this.disposed) this.data.providePack(this.handle, path, bytes);
        },
        (error: unknown) => {
          if (!this.disposed) this.data.failPack(this.handle, path, error instanceof Error ? error.message : String(error));
        },
      );
      this.packReads.set(path, pending);
    }
    return pending;
  }

  private checkLive(): void {
    if (this.disposed) throw new CoreError('GameFileSource disposed');
  }
}
