// A game folder the user picked in the page (a directory file input): the
// files' paths inside the picked folder, without the folder's own name.
import type { CatalogueRecord } from './data_core';
import type { FileReader } from './game_file_source';

// What the page needs of a picked file (File satisfies it).
export interface PickedFile {
  readonly webkitRelativePath: string;
  readonly name: string;
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface PickedFolder {
  files: CatalogueRecord[];
  reader: FileReader;
}

// Nothing for an empty selection. When two files give the same path, the
// later one wins.
export function pickedFolder(picked: Iterable<PickedFile>): PickedFolder | null {
  const byPath = new Map<string, PickedFile>();
  for (const file of picked) {
    const relative = file.webkitRelativePath || file.name;
    const path = relative.split('/').slice(1).join('/') || relative;
    byPath.set(path, file);
  }
  if (byPath.size === 0) return null;
  const files = [...byPath].map(([path, file]) => ({ path, size: file.size }));
  const reader: FileReader = async (path) => {
    const file = byPath.get(path);
    if (!file) throw new Error(`Asset missing: ${path}`);
    return new Uint8Array(await file.arrayBuffer());
  };
  return { files, reader };
}
