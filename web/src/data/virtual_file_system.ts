// The engine's writable view of the game folder (the core's virtual file
// system) with its persistence: every overlay change the core makes is
// written to the overlay store, chained after the previous write so changes
// reach the store in order. A failed write is not the caller's failure; it
// surfaces to whoever awaits flush(), and every later write of the chain
// fails with it.
import type { DataCore } from './data_core';
import type { GameFileSource } from './game_file_source';
import type { OverlayStore } from './overlay_store';

export class VirtualFileSystem {
  private pending: Promise<void> = Promise.resolve();
  private disposed = false;

  private constructor(
    private readonly data: DataCore,
    private readonly handle: number,
    readonly store: OverlayStore,
  ) {}

  // A file system whose overlay starts with the store's entries.
  static async load(data: DataCore, store: OverlayStore): Promise<VirtualFileSystem> {
    const entries = await store.entries();
    const fs = new VirtualFileSystem(data, data.createFileSystem(), store);
    for (const [key, bytes] of entries) data.loadEntry(fs.handle, key, bytes);
    return fs;
  }

  // The start of a script run: every catalogue path is known, and the files
  // directly in "save/controls" are mounted so they can be read at once.
  static async forSource(data: DataCore, store: OverlayStore, source: GameFileSource): Promise<VirtualFileSystem> {
    const fs = await VirtualFileSystem.load(data, store);
    const controls: string[] = [];
    for (const record of source.files) {
      fs.indexOriginalPath(record.path);
      const segments = record.path.replaceAll('\\', '/').split('/').filter((s) => s !== '' && s !== '.');
      if (segments.length === 3 && segments[0].toLowerCase() === 'save' && segments[1].toLowerCase() === 'controls') {
        controls.push(record.path);
      }
    }
    for (const path of controls) fs.mountOriginal(path, await source.read(path));
    return fs;
  }

  indexOriginalPath(path: string): void {
    this.data.indexOriginal(this.live(), path);
  }

  mountOriginal(path: string, bytes: Uint8Array): void {
    this.data.mountOriginal(this.live(), path, bytes);
  }

  read(path: string): Uint8Array | null {
    return this.data.read(this.live(), path);
  }

  exists(path: string): boolean {
    return this.data.exists(this.live(), path);
  }

  shadows(path: string): boolean {
    return this.data.shadows(this.live(), path);
  }

  write(path: string, bytes: Uint8Array): void {
    this.data.write(this.live(), path, bytes);
    this.persist();
  }

  delete(path: string): boolean {
    const deleted = this.data.delete(this.live(), path);
    this.persist();
    return deleted;
  }

  copy(from: string, to: string): boolean {
    const copied = this.data.copy(this.live(), from, to);
    this.persist();
    return copied;
  }

  move(from: string, to: string): boolean {
    const moved = this.data.move(this.live(), from, to);
    this.persist();
    return moved;
  }

  overlayEntries(): [string, boolean][] {
    return this.data.overlayEntries(this.live());
  }

  originalPaths(): string[] {
    return this.data.originalPaths(this.live());
  }

  // The names of java.io.FindFile: flags 0 files and folders, 1 files, 2 folders.
  find(pattern: string, flags: number, source?: GameFileSource): string[] {
    return this.data.find(this.live(), source?.coreHandle ?? 0, pattern, flags);
  }

  // The core-side handle, for core calls that take a file system (the game runtime).
  get coreHandle(): number {
    return this.live();
  }

  // Hands the overlay changes the core made by itself (the game's scripts
  // writing files) to the store.
  persistChanges(): void {
    this.persist();
  }

  // Finishes when every store write issued so far has finished; fails with
  // the first failed write.
  flush(): Promise<void> {
    return this.pending;
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.data.releaseFileSystem(this.handle);
  }

  private persist(): void {
    for (let change = this.data.nextChange(this.handle); change; change = this.data.nextChange(this.handle)) {
      const { path, bytes } = change;
      this.pending = this.pending.then(() => this.store.set(path, bytes));
    }
    // A failure is kept for flush(); it is not an unhandled rejection meanwhile.
    this.pending.catch(() => {});
  }

  private live(): number {
    if (this.disposed) throw new Error('VirtualFileSystem disposed');
    return this.handle;
  }
}
