// The scripts' part of the 3D scene: one three.js object per render
// instance under one root, kept up to date from the core's render records.
// An instance's object carries its pose and its children; its mesh (loaded
// through a MeshSource) hangs below it with the instance's mesh scale and
// colour. The camera instance with the highest priority is the view's camera.
import * as THREE from 'three';
import { isRemoved, type AnimationState, type CameraSettings, type LiveRender, type MeshRef, type RenderRecord, type SceneLight, type Triple } from './game_batch';

// A mesh of the game shown by one instance: an object of its own (its
// materials its own, so that a colour changes only this instance) and how
// to free what is its own.
export interface LoadedMesh {
  object: THREE.Object3D;
  dispose(): void;
}

export interface MeshSource {
  load(mesh: MeshRef): Promise<LoadedMesh>;
}

export type SceneReport = (level: 'error', message: string) => void;

interface Instance {
  node: number;
  pose: THREE.Group;
  // Holds the mesh, scaled by the instance's mesh scale.
  holder: THREE.Group;
  parent: number;
  alias: string;
  meshKey: string | null;
  mesh: LoadedMesh | null;
  color: number | null;
  camera: CameraSettings | null;
  animation: AnimationState | null;
}

function finite(value: number | null, fallback: number): number {
  return value !== null && Number.isFinite(value) ? value : fallback;
}

function setTriple(target: THREE.Vector3, values: Triple, fallback: number): void {
  target.set(finite(values[0], fallback), finite(values[1], fallback), finite(values[2], fallback));
}

function meshKeyOf(mesh: MeshRef | null): string | null {
  return mesh ? `${mesh.pack}:${mesh.id >>> 0}` : null;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// Tints every material below `object` by an ARGB colour (null: the
// material's own colour); alpha below 255 makes the material see-through.
export function tintObject(object: THREE.Object3D, argb: number | null): void {
  object.traverse((child) => {
    const mesh = child as Partial<THREE.Mesh>;
    if (!mesh.material) return;
    for (const material of Array.isArray(mesh.material) ? mesh.material : [mesh.material]) {
      const coloured = material as THREE.Material & { color?: THREE.Color };
      if (!coloured.color) continue;
      const data = material.userData as { baseColor?: number; baseOpacity?: number; baseTransparent?: boolean };
      if (data.baseColor === undefined) {
        data.baseColor = coloured.color.getHex();
        data.baseOpacity = material.opacity;
        data.baseTransparent = material.transparent;
      }
      coloured.color.setHex(data.baseColor);
      material.opacity = data.baseOpacity ?? 1;
      material.transparent = data.baseTransparent ?? false;
      if (argb === null) continue;
      const tint = new THREE.Color().setRGB(((argb >>> 16) & 0xff) / 255, ((argb >>> 8) & 0xff) / 255, (argb & 0xff) / 255, THREE.SRGBColorSpace);
      coloured.color.multiply(tint);
      const alpha = (argb >>> 24) / 255;
      if (alpha < 1) {
        material.opacity *= alpha;
        material.transparent = true;
      }
    }
  });
}

export class ScriptScene {
  readonly root = new THREE.Group();
  private readonly instances = new Map<number, Instance>();
  // The light the scripts set last; the view lights the scene with it.
  private sceneLight: SceneLight | null = null;

  constructor(
    private readonly meshes: MeshSource,
    private readonly report: SceneReport,
  ) {
    this.root.name = 'scripts';
  }

  // Applies one batch's records in order; parent links are settled after
  // all of them, so a child may arrive before its parent.
  apply(records: readonly RenderRecord[]): void {
    for (const record of records) {
      if (isRemoved(record)) this.remove(record.node);
      else this.update(record);
    }
    this.linkParents();
  }

  setLight(light: SceneLight): void {
    this.sceneLight = { ...light };
  }

  get light(): SceneLight | null {
    return this.sceneLight;
  }

  get instanceCount(): number {
    return this.instances.size;
  }

  // Whether the scripts show a mesh yet.
  get showsMesh(): boolean {
    for (const instance of this.instances.values()) if (instance.mesh) return true;
    return false;
  }

  object(node: number): THREE.Object3D | null {
    return this.instances.get(node)?.pose ?? null;
  }

  animation(node: number): AnimationState | null {
    return this.instances.get(node)?.animation ?? null;
  }

  // The camera instance of the highest priority (the latest made among equals).
  activeCamera(): { object: THREE.Object3D; settings: CameraSettings } | null {
    let best: Instance | null = null;
    for (const instance of this.instances.values()) {
      if (!instance.camera) continue;
      if (!best || instance.camera.priority > best.camera!.priority || (instance.camera.priority === best.camera!.priority && instance.node > best.node)) {
        best = instance;
      }
    }
    return best ? { object: best.pose, settings: best.camera! } : null;
  }

  // Points `camera` as the active script camera looks; false (and the camera
  // untouched) when the scripts have none.
  applyCamera(camera: THREE.PerspectiveCamera): boolean {
    const active = this.activeCamera();
    if (!active) return false;
    active.object.updateWorldMatrix(true, false);
    active.object.matrixWorld.decompose(camera.position, camera.quaternion, new THREE.Vector3());
    const { halfAov, near, far } = active.settings;
    let changed = false;
    if (halfAov !== null && halfAov > 0 && halfAov < Math.PI / 2) {
      const fov = THREE.MathUtils.radToDeg(halfAov * 2);
      changed ||= camera.fov !== fov;
      camera.fov = fov;
    }
    if (near !== null && far !== null && near > 0 && far > near) {
      changed ||= camera.near !== near || camera.far !== far;
      camera.near = near;
      camera.far = far;
    }
    if (changed) camera.updateProjectionMatrix();
    return true;
  }

  // Removes every instance (a restart of the game runtime).
  clear(): void {
    for (const node of [...this.instances.keys()]) this.remove(node);
  }

  private update(record: LiveRender): void {
    let instance = this.instances.get(record.node);
    if (!instance) {
      const pose = new THREE.Group();
      const holder = new THREE.Group();
      pose.add(holder);
      instance = { node: record.node, pose, holder, parent: -1, alias: '', meshKey: null, mesh: null, color: null, camera: null, animation: null };
      this.instances.set(record.node, instance);
    }
    instance.parent = record.parent;
    instance.alias = record.alias;
    instance.pose.name = record.alias;
    instance.pose.userData.node = record.node;
    setTriple(instance.pose.position, record.position, 0);
    const [yaw, pitch, roll] = record.orientation;
    // Yaw about Y, then pitch about X, then roll about Z.
    instance.pose.rotation.set(finite(pitch, 0), finite(yaw, 0), finite(roll, 0), 'YXZ');
    setTriple(instance.holder.scale, record.scale, 1);
    instance.camera = record.camera ?? null;
    instance.animation = record.animation ?? null;
    const color = record.color ?? null;
    if (color !== instance.color) {
      instance.color = color;
      if (instance.mesh) tintObject(instance.mesh.object, color);
    }
    const key = meshKeyOf(record.mesh);
    if (key !== instance.meshKey) {
      instance.meshKey = key;
      this.dropMesh(instance);
      if (record.mesh) void this.loadMesh(instance, record.mesh, key!);
    }
  }

  private async loadMesh(instance: Instance, mesh: MeshRef, key: string): Promise<void> {
    let loaded: LoadedMesh;
    try {
      loaded = await this.meshes.load(mesh);
    } catch (error) {
      if (this.instances.get(instance.node) === instance && instance.meshKey === key) {
        this.report('error', `Java RenderRef ${instance.alias}: ${messageOf(error)}`);
      }
      return;
    }
    // The instance went, or shows another mesh by now.
    if (this.instances.get(instance.node) !== instance || instance.meshKey !== key) {
      loaded.dispose();
      return;
    }
    instance.mesh = loaded;
    tintObject(loaded.object, instance.color);
    instance.holder.add(loaded.object);
  }

  private dropMesh(instance: Instance): void {
    if (!instance.mesh) return;
    instance.holder.remove(instance.mesh.object);
    instance.mesh.dispose();
    instance.mesh = null;
  }

  private remove(node: number): void {
    const instance = this.instances.get(node);
    if (!instance) return;
    this.instances.delete(node);
    this.dropMesh(instance);
    instance.pose.removeFromParent();
    // Children stay (the core announces what becomes of them); until then they hang at the root.
    for (const child of [...instance.pose.children]) {
      if (child !== instance.holder) this.root.add(child);
    }
  }

  private linkParents(): void {
    for (const instance of this.instances.values()) {
      const parent = instance.parent === 0 ? undefined : this.instances.get(instance.parent);
      // A parent that is not (or no longer) an instance, or one that would
      // close a loop, leaves the instance at the root.
      const target = parent && !this.isBelow(parent, instance) ? parent.pose : this.root;
      if (instance.pose.parent !== target) target.add(instance.pose);
    }
  }

  // Whether `candidate` lies below `instance` (so `instance` cannot hang under it).
  private isBelow(candidate: Instance, instance: Instance): boolean {
    for (let at: THREE.Object3D | null = candidate.pose; at; at = at.parent) {
      if (at === instance.pose) return true;
    }
    return false;
  }
}
