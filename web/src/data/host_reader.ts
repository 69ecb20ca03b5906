// The host's side of the game folder (the provider's "/api/game/…" routes):
// the catalogue and a reader of single files. A response that is not OK
// fails with the response's text.
import type { CatalogueRecord } from './data_core';
import type { FileReader } from './game_file_source';

export type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

async function okOrText(response: Response): Promise<Response> {
  if (!response.ok) throw new Error(await response.text());
  return response;
}

export async function fetchCatalogue(fetchFn: Fetch = fetch): Promise<CatalogueRecord[]> {
  const response = await okOrText(await fetchFn('/api/game/index'));
  const records: unknown = await response.json();
  if (!Array.isArray(records)) throw new Error('Game catalog is not a list');
  return records.map((record: { path?: unknown; size?: unknown }) => ({
    path: String(record.path),
    size: typeof record.size === 'number' && Number.isFinite(record.size) ? record.size : 0,
  }));
}

export function hostReader(fetchFn: Fetch = fetch): FileReader {
  return async (path) => {
    const response = await okOrText(await fetchFn(`/api/game/file?path=${encodeURIComponent(path)}`));
    return new Uint8Array(await response.arrayBuffer());
  };
}
