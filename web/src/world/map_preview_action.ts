// The workbench's "Preview map": the map packs of the game folder in a
// choice, and a button that previews the chosen one in the viewport. The
// diagnostics line gets the summary, the inspector the warnings; the body's
// data-map attribute says "shown" or "failed" (for the end-to-end tests).
import type { CoreCalls } from '../core/core_calls';
import type { GameFileSource } from '../data/game_file_source';
import type { ViewerKit } from '../viewer/viewer_kit';
import { MapCore } from './map_core';
import { MapPreview, MapPreviewSuperseded, type MapPreviewResult } from './map_preview';

export interface MapPreviewControls {
  choice: HTMLSelectElement;
  button: HTMLButtonElement;
  diagnostics: HTMLElement;
  inspector: HTMLElement;
}

// Map packs: ".rpk" files directly under "maps/".
export function mapPacksOf(paths: readonly string[]): string[] {
  return paths.filter((path) => /^maps\/[^/]+\.rpk$/i.test(path)).sort();
}

export class MapPreviewAction {
  readonly preview: MapPreview;
  last: MapPreviewResult | null = null;
  private source: GameFileSource | null = null;

  constructor(
    kit: ViewerKit,
    calls: CoreCalls,
    private readonly controls: MapPreviewControls,
  ) {
    this.preview = new MapPreview(kit.viewer, new MapCore(calls), kit.parser, kit.textures);
    controls.button.addEventListener('click', () => void this.show(controls.choice.value));
  }

  setSource(source: GameFileSource): void {
    this.source = source;
    this.preview.reset();
    const { choice, button } = this.controls;
    choice.replaceChildren();
    for (const path of mapPacksOf(source.files.map((record) => record.path))) {
      const option = document.createElement('option');
      option.value = path;
      option.textContent = path;
      choice.append(option);
    }
    choice.disabled = button.disabled = choice.options.length === 0;
  }

  // Another preview (a mesh) takes the viewport back.
  release(): void {
    this.preview.reset();
  }

  async show(pack: string): Promise<void> {
    const { diagnostics, inspector } = this.controls;
    const source = this.source;
    if (!source || !pack) return;
    delete document.body.dataset.map;
    diagnostics.textContent = `Loading ${pack}…`;
    try {
      const result = await this.preview.show(source, pack, (text) => (diagnostics.textContent = text));
      this.last = result;
      diagnostics.textContent = result.summary;
      inspector.textContent = result.warnings.length ? result.warnings.join('\n') : `${pack}\nNo warnings.`;
      document.body.dataset.map = 'shown';
    } catch (error) {
      if (error instanceof MapPreviewSuperseded) return;
      diagnostics.textContent = 'Map preview failed';
      inspector.textContent = `${pack}: ${error instanceof Error ? error.message : String(error)}`;
      document.body.dataset.map = 'failed';
    }
  }
}
