// The core's map exports (engine/abi/map_exports.h), typed: a map loaded
// over a game file source, with the files it waits for answered as a lookup.
import { HandOver, type CoreCalls, type Lookup } from '../core/core_calls';

export type Vec3 = [number, number, number];

export interface MapGroup {
  key: string;
  pack: string;
  renderId: number;
  alias: string;
  category: 'trees' | 'streetlights' | 'bins' | 'small-props' | 'other';
  mobility: 'static' | 'movable';
  daypart: 'always' | 'day' | 'night';
  role: 'terrain' | 'structure' | 'prop';
  pinned: boolean;
  placements: number;
  // Column-major world matrices (metres), with the paint colour when the type has colours.
  instances?: { matrix: number[]; paint?: number }[];
}

export interface MapMeshSource {
  pack: string;
  renderId: number;
  model: string;
  meshes: number;
  triangles: number;
  collisionOnly: boolean;
  textures: string[];
  bounds: { min: Vec3; max: Vec3 } | null;
}

export interface MapScene {
  fog: { color: number; near: number; far: number; enabled: boolean };
  background: number;
  near: number;
  far: number;
  orbitTarget?: Vec3;
  cameraPosition?: Vec3;
}

export interface MapInfo {
  pack: string;
  loaded: number;
  total: number;
  progress: string;
  triangles: number;
  objects: number;
  meshes: MapMeshSource[];
  groups: MapGroup[];
  props: number;
  emitters: number;
  fixtures: Record<string, number>;
  nightVariants: number;
  nightInstances: number;
  scene: MapScene;
  warnings: string[];
}

export class MapCore {
  constructor(private readonly calls: CoreCalls) {}

  provideFile(source: number, path: string, bytes: Uint8Array): void {
    this.calls.call('velk_map_provide_file', source, path, new HandOver(bytes));
  }

  failFile(source: number, path: string, message: string): void {
    this.calls.call('velk_map_fail_file', source, path, message);
  }

  // With instances: every group's matrices as well.
  load(source: number, pack: string, instances: boolean): Lookup<MapInfo> {
    return this.calls.lookup('velk_map_load', source, pack, instances ? 1 : 0);
  }

  // Throws "Invalid map fog settings".
  checkFog(color: number, near: number, far: number): { color: number; near: number; far: number } {
    return this.calls.json<{ fog: { color: number; near: number; far: number } }>('velk_map_check_fog', color, near, far).fog;
  }
}
