// The page's start with the game folder: the host's catalogue when the page
// runs under the host, else waiting for the user to pick a folder ("Open
// game folder"). Whichever source results is handed to the page with its
// label, and the page starts the game with it.
import type { DataCore } from '../data/data_core';
import { pickedFolder, type PickedFile } from '../data/folder_reader';
import { GameFileSource } from '../data/game_file_source';
import { fetchCatalogue, hostReader, type Fetch } from '../data/host_reader';

export type SourceLabel = 'Local installation' | 'Selected folder';

export interface BootedSource {
  source: GameFileSource;
  label: SourceLabel;
  // Only the host's source can also play videos and music from its routes.
  isHost: boolean;
}

// What the page shows about its game folder.
export interface BootView {
  showConnection(text: string): void;
  showDetails(text: string): void;
  showStatus(text: string, kind: 'ok' | 'error'): void;
}

export type SourceSink = (booted: BootedSource) => void;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class GameBoot {
  constructor(
    private readonly data: DataCore,
    private readonly view: BootView,
    private readonly onSource: SourceSink,
    private readonly fetchFn: Fetch = (input, init) => fetch(input, init),
  ) {}

  // Runs once when the page starts. Resolves to whether the host's catalogue
  // was taken; on failure the page waits for a picked folder.
  async start(): Promise<boolean> {
    let booted: BootedSource;
    try {
      const files = await fetchCatalogue(this.fetchFn);
      booted = { source: new GameFileSource(this.data, files, hostReader(this.fetchFn)), label: 'Local installation', isHost: true };
    } catch (error) {
      this.view.showConnection('Select game folder');
      this.view.showDetails(`Game catalog unavailable. Select an installed game with Open game folder. ${messageOf(error)}`);
      this.view.showStatus('No catalog', 'error');
      return false;
    }
    this.hand(booted);
    return true;
  }

  // The files of a directory input; an empty selection changes nothing.
  pickFolder(files: Iterable<PickedFile>): boolean {
    const folder = pickedFolder(files);
    if (!folder) return false;
    this.hand({ source: new GameFileSource(this.data, folder.files, folder.reader), label: 'Selected folder', isHost: false });
    return true;
  }

  private hand(booted: BootedSource): void {
    this.view.showConnection(booted.label);
    this.view.showDetails(`${booted.source.files.length} files`);
    this.view.showStatus('Catalog ready', 'ok');
    this.onSource(booted);
  }
}
