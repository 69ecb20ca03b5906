// The batch of changes the running game hands the page after every call
// (start, tick, file answers), as web/src/core/game_calls.ts types it: its
// state, console lines, render-instance records, the files it wants read
// and whether the scripts asked to quit. The render records are written by
// engine/script/render/render_changes.cpp; a number the core could not write
// as JSON (not finite) arrives as null, so the scene reads every number with care.
import type { GameBatch, GameConsoleLine, GameState, RenderAnimation, RenderCamera, RenderRecord, SceneLight } from '../core/game_calls';

export type { GameBatch, GameState, RenderRecord, SceneLight };
export type ConsoleRecord = GameConsoleLine;
export type CameraSettings = RenderCamera;
export type AnimationState = RenderAnimation;
export type RemovedRender = Extract<RenderRecord, { removed: true }>;
export type LiveRender = Exclude<RenderRecord, RemovedRender>;
export type MeshRef = NonNullable<LiveRender['mesh']>;
export type Triple = LiveRender['position'];

export function isRemoved(record: RenderRecord): record is RemovedRender {
  return record.removed === true;
}
