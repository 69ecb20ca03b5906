// Shows one batch of the running game in one pass: its console lines in the
// script console (at the time of day they stand for), its render records
// in the scripts' scene and the scene light they set, and its on-screen
// display changes (the stage first, then the elements) in the OSD layer.
import type { OsdRecord, OsdStage } from '../core/game_calls';
import type { GameBatch } from './game_batch';
import type { ScriptConsole } from './script_console';
import type { ScriptScene } from './script_scene';

// What the batch needs of the OSD layer (web/src/osd/osd_layer.ts).
export interface OsdBatchTarget {
  setStage(stage: OsdStage): void;
  apply(records: readonly OsdRecord[]): void;
}

export function applyBatch(
  batch: GameBatch,
  wallOrigin: number,
  console: ScriptConsole,
  scene: ScriptScene,
  osd?: OsdBatchTarget,
): void {
  for (const line of batch.console ?? []) {
    const time = Number.isFinite(line.time) ? line.time : 0;
    console.add(new Date(wallOrigin + time), line.level, line.message);
  }
  if (batch.render && batch.render.length > 0) scene.apply(batch.render);
  if (batch.light) scene.setLight(batch.light);
  if (osd && batch.stage) osd.setStage(batch.stage);
  if (osd && batch.osd && batch.osd.length > 0) osd.apply(batch.osd);
}
