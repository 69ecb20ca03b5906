// Three.js objects for a parsed SCX model: one mesh per material group,
// in metres (the game's files are in centimetres).
import * as THREE from 'three';
import type { ScxMesh, ScxModel } from './formats_core';
import { textureForSlot } from './textures';

const CENTIMETRES = 0.01;

// "INVO v{version} · {materials} materials · {vertices} vertices · {triangles} triangles"
export function scxSummary(model: ScxModel): string {
  let vertices = 0;
  let triangles = 0;
  for (const mesh of model.meshes) {
    vertices += mesh.positions.length / 3;
    triangles += mesh.indices.length / 3;
  }
  return `INVO v${model.version} · ${model.meshes.length} materials · ${vertices} vertices · ${triangles} triangles`;
}

function hasNormals(normals: Float32Array): boolean {
  for (let i = 0; i < normals.length; i++) if (normals[i] !== 0) return true;
  return false;
}

function geometryOf(mesh: ScxMesh): THREE.BufferGeometry {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(mesh.positions, 3));
  geometry.setAttribute('uv', new THREE.BufferAttribute(mesh.uv, 2));
  if (mesh.uv2) geometry.setAttribute('uv1', new THREE.BufferAttribute(mesh.uv2, 2));
  if (mesh.colors) geometry.setAttribute('color', new THREE.BufferAttribute(mesh.colors, 3, true));
  geometry.setIndex(new THREE.BufferAttribute(mesh.indices, 1));
  // Files without normals leave them to the renderer.
  if (hasNormals(mesh.normals)) {
    geometry.setAttribute('normal', new THREE.BufferAttribute(mesh.normals, 3));
  } else {
    geometry.computeVertexNormals();
  }
  geometry.computeBoundingSphere();
  return geometry;
}

function materialOf(mesh: ScxMesh, texture: THREE.Texture | null): THREE.MeshStandardMaterial {
  const [r, g, b, a] = mesh.diffuse;
  // A textured material shows its texture's own colours; the diffuse colour
  // is what an untextured (or failed) material shows.
  const material = new THREE.MeshStandardMaterial({
    name: mesh.name,
    color: texture ? 0xffffff : new THREE.Color().setRGB(r, g, b, THREE.SRGBColorSpace),
    roughness: 0.65,
    metalness: 0,
    side: THREE.DoubleSide,
  });
  if (a < 1) {
    material.transparent = true;
    material.opacity = a;
  }
  if (texture) {
    material.map = textureForSlot(texture, mesh.textureMap);
    // Paint-masked materials keep the paint where the texture's alpha is clear,
    // so their alpha is no cut-out.
    if (mesh.alphaUsable && !mesh.paintMasked) material.alphaTest = mesh.alphaTest;
  }
  return material;
}

// `textures[i]` is the texture of list position i (null when it failed or is missing);
// `listIndex` maps a material's texture index to a list position.
export function buildScxObject(
  model: ScxModel,
  textures: readonly (THREE.Texture | null)[],
  listIndex: (index: number, listSize: number) => number | null,
): THREE.Group {
  const group = new THREE.Group();
  group.name = 'scx';
  group.scale.setScalar(CENTIMETRES);
  for (const mesh of model.meshes) {
    const position = listIndex(mesh.textureIndex, textures.length);
    const texture = position === null ? null : (textures[position] ?? null);
    const object = new THREE.Mesh(geometryOf(mesh), materialOf(mesh, texture));
    object.name = mesh.name;
    object.castShadow = true;
    object.receiveShadow = true;
    group.add(object);
  }
  return group;
}
