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
    const response = await okOrText(await fetchFn(gameFileUrl(path)));
    return new Uint8Array(await response.arrayBuffer());
  };
}

// Asks the host to close the application. True when the host answered that
// it is closing (status OK and "x-velk-exit" exactly "1"); otherwise (no
// host, an error, another answer) the page must shut the engine down itself.
export async function requestHostExit(fetchFn: Fetch = fetch): Promise<boolean> {
  try {
    const response = await fetchFn('/api/app/exit', { method: 'POST' });
    return response.ok && response.headers.get('x-velk-exit') === '1';
  } catch {
    return false;
  }
}

// Media played straight from the host's routes (only with the host's source).
export function gameVideoUrl(path: string): string {
  return `/api/game/video?path=${encodeURIComponent(path.replaceAll('\\', '/'))}`;
}

export function gameFileUrl(path: string): string {
  return `/api/game/file?path=${encodeURIComponent(path)}`;
}
