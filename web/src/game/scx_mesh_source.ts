// Meshes of render instances: the resource's model and texture list come
// from the game file source's resource store, the model is parsed by the
// SCX parse service and built as the viewer builds it. Each resource is
// loaded once; every instance gets its own copy with its own materials
// (sharing geometry and textures), so that tinting one leaves the others.
import * as THREE from 'three';
import type { GameFileSource } from '../data/game_file_source';
import { textureListIndex } from '../viewer/formats_core';
import type { ScxParseService } from '../viewer/scx_parse_service';
import { buildScxObject } from '../viewer/scx_object';
import type { TextureDecoder } from '../viewer/textures';
import { disposeObject } from '../viewer/viewer';
import type { MeshRef } from './game_batch';
import type { LoadedMesh, MeshSource } from './script_scene';

// Copies an object with materials of its own; geometry and textures stay shared.
function ownCopy(template: THREE.Object3D): LoadedMesh {
  const object = template.clone(true);
  const owned: THREE.Material[] = [];
  object.traverse((child) => {
    const mesh = child as Partial<THREE.Mesh>;
    if (!mesh.material) return;
    if (Array.isArray(mesh.material)) {
      mesh.material = mesh.material.map((material) => material.clone());
      owned.push(...mesh.material);
    } else {
      mesh.material = mesh.material.clone();
      owned.push(mesh.material);
    }
  });
  return { object, dispose: () => owned.forEach((material) => material.dispose()) };
}

export class ScxMeshSource implements MeshSource {
  private readonly templates = new Map<string, Promise<THREE.Object3D>>();
  private disposed = false;

  constructor(
    private readonly source: GameFileSource,
    private readonly parser: ScxParseService,
    private readonly textures: TextureDecoder,
    // A texture that failed: the material keeps its diffuse colour.
    private readonly warn: (message: string) => void,
  ) {}

  async load(mesh: MeshRef): Promise<LoadedMesh> {
    const key = `${mesh.pack}:${mesh.id >>> 0}`;
    let template = this.templates.get(key);
    if (!template) {
      template = this.build(mesh);
      this.templates.set(key, template);
      // A failure is not kept: a later instance of the resource tries again.
      template.catch(() => {
        if (this.templates.get(key) === template) this.templates.delete(key);
      });
    }
    const built = await template;
    if (this.disposed) throw new Error('The game view was closed');
    return ownCopy(built);
  }

  dispose(): void {
    this.disposed = true;
    for (const template of this.templates.values()) template.then(disposeObject, () => {});
    this.templates.clear();
  }

  private async build(mesh: MeshRef): Promise<THREE.Object3D> {
    const model = await this.source.modelForResource(mesh.pack, mesh.id);
    const parsed = await this.parser.parse(await this.source.read(model.path));
    const loaded = await Promise.all(
      model.textures.map(async (path) => {
        if (!path) return null;
        try {
          return await this.textures.texture(await this.source.read(path), path);
        } catch (error) {
          this.warn(`Texture ${path}: ${error instanceof Error ? error.message : String(error)}`);
          return null;
        }
      }),
    );
    return buildScxObject(parsed, loaded, textureListIndex);
  }
}
