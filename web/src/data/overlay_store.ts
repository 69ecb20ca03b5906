// The persistent store of the files the game's scripts write: the web view's
// IndexedDB database "velk-virtual-files" (object store "files", keys the
// normalised paths, values the bytes as an array buffer or null for a
// deleted file), or an in-memory map where the web view has no IndexedDB.
// Both copy bytes on the way in and out.

export type StoredFile = Uint8Array | null;

export interface OverlayStore {
  entries(): Promise<[string, StoredFile][]>;
  set(key: string, bytes: StoredFile): Promise<void>;
}

const DATABASE = 'velk-virtual-files';
const OBJECT_STORE = 'files';

function copyOf(bytes: StoredFile): StoredFile {
  return bytes === null ? null : bytes.slice();
}

// Nothing survives a reload.
export class MemoryOverlayStore implements OverlayStore {
  private readonly files = new Map<string, StoredFile>();

  async entries(): Promise<[string, StoredFile][]> {
    return [...this.files].map(([key, bytes]) => [key, copyOf(bytes)]);
  }

  async set(key: string, bytes: StoredFile): Promise<void> {
    this.files.set(key, copyOf(bytes));
  }
}

function failure(error: DOMException | null, fallback: string): Error {
  return error ?? new Error(fallback);
}

export class IndexedDbOverlayStore implements OverlayStore {
  private constructor(private readonly database: IDBDatabase) {}

  static open(factory: IDBFactory = indexedDB): Promise<IndexedDbOverlayStore> {
    return new Promise((resolve, reject) => {
      const request = factory.open(DATABASE, 1);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains(OBJECT_STORE)) request.result.createObjectStore(OBJECT_STORE);
      };
      request.onblocked = () => reject(new Error('IndexedDB upgrade blocked by another tab'));
      request.onerror = () => reject(failure(request.error, 'IndexedDB open failed'));
      request.onsuccess = () => {
        // Another page that upgrades the database must not be blocked by this one.
        request.result.onversionchange = () => request.result.close();
        resolve(new IndexedDbOverlayStore(request.result));
      };
    });
  }

  entries(): Promise<[string, StoredFile][]> {
    return new Promise((resolve, reject) => {
      const transaction = this.database.transaction(OBJECT_STORE, 'readonly');
      const store = transaction.objectStore(OBJECT_STORE);
      const keys = store.getAllKeys();
      const values = store.getAll();
      transaction.oncomplete = () => {
        resolve(
          keys.result.map((key, i) => {
            const value: unknown = values.result[i];
            return [String(key), value instanceof ArrayBuffer ? new Uint8Array(value.slice(0)) : null];
          }),
        );
      };
      transaction.onerror = () => reject(failure(transaction.error, 'IndexedDB read failed'));
      transaction.onabort = () => reject(failure(transaction.error, 'IndexedDB read aborted'));
    });
  }

  set(key: string, bytes: StoredFile): Promise<void> {
    // The stored value is a copy of exactly the file's bytes.
    const value = bytes === null ? null : bytes.slice().buffer;
    return new Promise((resolve, reject) => {
      const transaction = this.database.transaction(OBJECT_STORE, 'readwrite');
      transaction.objectStore(OBJECT_STORE).put(value, key);
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(failure(transaction.error, 'IndexedDB write failed'));
      transaction.onabort = () => reject(failure(transaction.error, 'IndexedDB write aborted'));
    });
  }

  close(): void {
    this.database.close();
  }
}

// The IndexedDB store, or the in-memory one when the web view has no IndexedDB.
export async function openOverlayStore(factory: IDBFactory | undefined = globalThis.indexedDB): Promise<OverlayStore> {
  if (!factory) return new MemoryOverlayStore();
  return IndexedDbOverlayStore.open(factory);
}
