// The batch of changes the running game hands the page after every call
// (start, tick, file answers): its state, console lines, render-instance
// records, the files it wants read and whether the scripts asked to quit.
// The render records are written by engine/script/render/render_changes.cpp.

export type GameState = 'starting' | 'running' | 'failed' | 'exited';

export interface ConsoleRecord {
  // Milliseconds on the game's clock (the time the page passed to the tick).
  time: number;
  level: string;
  message: string;
}

export interface MeshRef {
  pack: string;
  id: number;
}

export interface CameraSettings {
  viewport: number;
  priority: number;
  // Half the vertical angle of view, in radians.
  halfAov: number | null;
  near: number | null;
  far: number | null;
  lodBias: number | null;
  lodAmp: number | null;
  culling: number;
  planeTest: number;
}

export interface AnimationState {
  pack: string;
  id: number;
  speed: number | null;
  fade: number | null;
  playing: boolean;
  loop: boolean;
  position: number | null;
  revision: number;
}

// Numbers the core could not write as JSON (not finite) arrive as null.
export type Triple = [number | null, number | null, number | null];

export interface RemovedRender {
  node: number;
  removed: true;
}

export interface LiveRender {
  node: number;
  removed?: false;
  // The nearest render instance above this one; 0: the root of the scripts' scene.
  parent: number;
  alias: string;
  mesh: MeshRef | null;
  position: Triple;
  // Yaw, pitch, roll in radians.
  orientation: Triple;
  scale: Triple;
  // ARGB.
  color?: number;
  camera?: CameraSettings;
  animation?: AnimationState;
}

export type RenderRecord = RemovedRender | LiveRender;

export interface GameBatch {
  state: GameState;
  console?: ConsoleRecord[];
  render?: RenderRecord[];
  files?: string[];
  scene?: unknown;
  exit?: boolean;
}

export function isRemoved(record: RenderRecord): record is RemovedRender {
  return record.removed === true;
}
