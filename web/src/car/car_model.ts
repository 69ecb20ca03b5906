// The assembled car as three.js objects: every part's mesh with its
// textures, placed at the world matrix the core gave it (the shell decides
// nothing about where a part goes). Meshes and textures used by several
// parts are parsed and decoded once per build.
import * as THREE from 'three';
import { textureListIndex, type ScxModel } from '../viewer/formats_core';
import { buildScxObject } from '../viewer/scx_object';
import type { ViewerKit } from '../viewer/viewer_kit';
import { partsOf, type CarAssembly, type CarPart } from './car_core';

export interface CarModel {
  object: THREE.Group;
  // The drawn object of each part with a mesh, by part number.
  parts: Map<number, THREE.Object3D>;
  warnings: string[];
}

const HIGHLIGHT = new THREE.Color(0xff8a1f);

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// A row-major matrix of 16 numbers as a three.js matrix.
export function matrixOf(values: readonly number[]): THREE.Matrix4 {
  if (values.length !== 16) throw new Error(`Part matrix has ${values.length} numbers`);
  return new THREE.Matrix4().set(...(values as [number, number, number, number, number, number, number, number,
    number, number, number, number, number, number, number, number]));
}

export async function buildCarModel(kit: ViewerKit, read: (path: string) => Promise<Uint8Array>, assembly: CarAssembly): Promise<CarModel> {
  const warnings: string[] = [];
  const meshes = new Map<string, Promise<ScxModel | null>>();
  const textures = new Map<string, Promise<THREE.Texture | null>>();
  const meshOf = (path: string) => {
    let model = meshes.get(path);
    if (!model) {
      model = read(path)
        .then((bytes) => kit.parser.parse(bytes))
        .catch((error: unknown) => {
          warnings.push(`Mesh ${path}: ${messageOf(error)}`);
          return null;
        });
      meshes.set(path, model);
    }
    return model;
  };
  const textureOf = (path: string) => {
    if (!path) return Promise.resolve(null);
    let texture = textures.get(path);
    if (!texture) {
      texture = read(path)
        .then((bytes) => kit.textures.texture(bytes, path))
        .catch((error: unknown) => {
          warnings.push(`Texture ${path}: ${messageOf(error)}`);
          return null;
        });
      textures.set(path, texture);
    }
    return texture;
  };

  const object = new THREE.Group();
  object.name = 'car';
  const parts = new Map<number, THREE.Object3D>();
  const drawn = await Promise.all(
    partsOf(assembly).map(async (part: CarPart) => {
      if (!part.model) return null;
      const [model, loaded] = await Promise.all([meshOf(part.model), Promise.all((part.textures ?? []).map(textureOf))]);
      if (!model) return null;
      const mesh = buildScxObject(model, loaded, textureListIndex);
      const placed = new THREE.Group();
      placed.name = `part ${part.part} ${part.alias}`;
      placed.matrixAutoUpdate = false;
      placed.matrix.copy(matrixOf(part.matrix));
      placed.add(mesh);
      return { part, placed };
    }),
  );
  for (const entry of drawn) {
    if (!entry) continue;
    object.add(entry.placed);
    parts.set(entry.part.part, entry.placed);
  }
  object.updateMatrixWorld(true);
  return { object, parts, warnings };
}

// Lights the selected part's materials; every other part shows as it is.
export function highlightPart(model: CarModel, selected: number | null): void {
  for (const [part, object] of model.parts) {
    object.traverse((node) => {
      const material = (node as THREE.Mesh).material;
      if (!material) return;
      for (const one of Array.isArray(material) ? material : [material]) {
        if (one instanceof THREE.MeshStandardMaterial) one.emissive.copy(part === selected ? HIGHLIGHT : new THREE.Color(0));
      }
    });
  }
}
