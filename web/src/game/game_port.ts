// What the page needs of the running game in the core: the velk_game_*
// exports as web/src/core/game_calls.ts binds them. Each call answers the
// batch of changes since the previous one (the file and exit answers may
// answer nothing).
import type { GameBatch } from './game_batch';

export interface GameCorePort {
  // Builds the runtime over a game file source handle and a virtual file
  // system handle (web/src/data) and starts the game's start-up.
  start(source: number, fs: number, flags: number): GameBatch;
  // Moves the game clock to `nowMs` (monotonic, from the start) and runs what is due.
  tick(nowMs: number): GameBatch;
  provideFile(path: string, bytes: Uint8Array): GameBatch | void;
  failFile(path: string, message: string): GameBatch | void;
  // The host's answer to the exit request: true when the host is closing.
  exitAnswered(hostIsClosing: boolean): GameBatch | void;
  dispose(): void;
}
