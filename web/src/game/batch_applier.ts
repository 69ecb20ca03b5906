// Shows one batch of the running game in one pass: its console lines in the
// script console (at the time of day they stand for) and its render records
// in the scripts' scene, and the scene light they set.
import type { GameBatch } from './game_batch';
import type { ScriptConsole } from './script_console';
import type { ScriptScene } from './script_scene';

export function applyBatch(batch: GameBatch, wallOrigin: number, console: ScriptConsole, scene: ScriptScene): void {
  for (const line of batch.console ?? []) {
    const time = Number.isFinite(line.time) ? line.time : 0;
    console.add(new Date(wallOrigin + time), line.level, line.message);
  }
  if (batch.render && batch.render.length > 0) scene.apply(batch.render);
  if (batch.light) scene.setLight(batch.light);
}
