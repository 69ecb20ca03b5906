// The game folder as the SCX preview reads it: a GameFileSource, with game
// paths recognised through the core's path rules.
import type { DataCore } from '../data/data_core';
import type { GameFileSource } from '../data/game_file_source';
import type { PreviewFiles } from './scx_preview';

export function previewFilesOf(source: GameFileSource, data: DataCore): PreviewFiles {
  return {
    read: (path) => source.read(path),
    isKnownPath: (path) => {
      try {
        return source.byPath.has(data.normalizeGamePath(path));
      } catch {
        return false; // not a valid game path at all
      }
    },
    texturesForModelSource: (scxPath) => source.texturesForModelSource(scxPath),
  };
}
