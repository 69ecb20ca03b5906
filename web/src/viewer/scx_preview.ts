// Shows one SCX file of the game folder in the Viewer with its textures: the
// texture list comes from a pack's resource that uses the mesh when there is
// one, else from the ".tex" file beside it. A texture that fails to load is a
// warning line and its material keeps its diffuse colour.
import * as THREE from 'three';
import { textureListIndex, type FormatsCore } from './formats_core';
import type { ScxParseService } from './scx_parse_service';
import { buildScxObject, scxSummary } from './scx_object';
import type { TextureDecoder } from './textures';
import { disposeObject, type Viewer } from './viewer';

// What the preview needs of the game's files (the page adapts its GameFileSource).
export interface PreviewFiles {
  read(path: string): Promise<Uint8Array>;
  // Whether the text names a file of the game folder.
  isKnownPath(path: string): boolean;
  // The texture list of a pack's resource that uses this mesh, or null.
  texturesForModelSource?(scxPath: string): Promise<string[] | null>;
}

export interface ScxPreviewResult {
  summary: string;
  warnings: string[];
  object: THREE.Group;
}

// Thrown when a newer request replaced this one before it finished.
export class PreviewSuperseded extends Error {}

export class ScxPreview {
  constructor(
    private readonly viewer: Viewer,
    private readonly parser: ScxParseService,
    private readonly formats: FormatsCore,
    private readonly textures: TextureDecoder,
  ) {}

  async show(files: PreviewFiles, path: string): Promise<ScxPreviewResult> {
    this.viewer.clear();
    const generation = this.viewer.generation;
    const current = () => {
      if (this.viewer.generation !== generation) throw new PreviewSuperseded('superseded');
    };
    const model = await this.parser.parse(await files.read(path));
    current();
    const warnings = [...model.warnings];
    const paths = await this.texturePaths(files, path, warnings);
    current();
    const loaded = await Promise.all(
      paths.map(async (texturePath) => {
        if (!texturePath) return null;
        try {
          return await this.textures.texture(await files.read(texturePath), texturePath);
        } catch (error) {
          warnings.push(`Texture ${texturePath}: ${error instanceof Error ? error.message : String(error)}`);
          return null;
        }
      }),
    );
    const object = buildScxObject(model, loaded, textureListIndex);
    if (this.viewer.generation !== generation) {
      disposeObject(object);
      for (const texture of loaded) texture?.dispose();
      throw new PreviewSuperseded('superseded');
    }
    this.viewer.model.add(object);
    this.viewer.frameObject(object);
    return { summary: scxSummary(model), warnings, object };
  }

  private async texturePaths(files: PreviewFiles, path: string, warnings: string[]): Promise<string[]> {
    try {
      const fromResource = await files.texturesForModelSource?.(path);
      if (fromResource && fromResource.length > 0) return fromResource;
    } catch (error) {
      warnings.push(`Textures of ${path}: ${error instanceof Error ? error.message : String(error)}`);
    }
    const listPath = path.replace(/\.[^./\\]*$/, '') + '.tex';
    if (!files.isKnownPath(listPath)) return [];
    const lines = this.formats.parseTextureList(await files.read(listPath), path);
    return lines.map(({ line, relative }) => (files.isKnownPath(line) ? line : relative));
  }
}
