// One run of the game in the page: starts the core's game runtime, ticks it
// on a timer with the time since the start, reads every file a batch asks
// for through the page's game file source and answers it, hands every batch
// to the page, and carries out the scripts' exit: the host is asked to
// close, the core is told its answer, and unless the host closes, the run
// ends and the page shows that the game has exited.
import type { GameBatch, GameState } from './game_batch';
import type { GameCorePort } from './game_port';

// Between 16 and 50 ms: often enough for the 50 ms script ticks, rarely
// enough to leave the frame to the renderer.
export const TICK_INTERVAL_MS = 20;

export interface SessionClock {
  // Monotonic milliseconds (performance.now()).
  now(): number;
  // Wall-clock milliseconds (Date.now()), for the console's time of day.
  wallNow(): number;
  // Runs `task` every `ms` until the returned function is called.
  every(ms: number, task: () => void): () => void;
}

export interface SessionHooks {
  readFile(path: string): Promise<Uint8Array>;
  // A batch to show; `wallOrigin` is the wall-clock time of the game clock's 0.
  apply(batch: GameBatch, wallOrigin: number): void;
  // A failure of the page's own side (a core call that failed).
  report(level: 'error' | 'info', message: string): void;
  // POSTs the exit request; true when the host answered that it is closing.
  askHostToExit(): Promise<boolean>;
  // The run ended because the scripts asked to quit and the host stays.
  exited(): void;
}

export const browserClock: SessionClock = {
  now: () => performance.now(),
  wallNow: () => Date.now(),
  every: (ms, task) => {
    const timer = setInterval(task, ms);
    return () => clearInterval(timer);
  },
};

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class GameSession {
  private stopTicks: (() => void) | null = null;
  private readonly reading = new Set<string>();
  private exitRequested = false;
  private live = false;
  private origin = 0;
  private wallOrigin = 0;
  private lastState: GameState | null = null;
  // The failure of the previous core call, so that a core that keeps
  // failing the same way fills the console with one line, not one per tick.
  private lastFailure: string | null = null;

  constructor(
    private readonly core: GameCorePort,
    private readonly hooks: SessionHooks,
    private readonly clock: SessionClock = browserClock,
  ) {}

  get state(): GameState | null {
    return this.lastState;
  }

  get running(): boolean {
    return this.live;
  }

  start(source: number, fs: number, flags = 0): void {
    if (this.live) throw new Error('The game already runs');
    this.live = true;
    this.origin = this.clock.now();
    this.wallOrigin = this.clock.wallNow();
    // A game that could not even start has nothing to tick.
    if (!this.handle(() => this.core.start(source, fs, flags))) {
      this.live = false;
      return;
    }
    if (this.live) this.stopTicks = this.clock.every(TICK_INTERVAL_MS, () => this.tick());
  }

  tick(): void {
    if (!this.live) return;
    this.handle(() => this.core.tick(this.clock.now() - this.origin));
  }

  // Runs one more call into the core for an event of the page (an OSD
  // click, a slider move, the view's new size) and applies its batch as a
  // tick's; nothing runs once the game has ended.
  send(call: () => GameBatch | void): void {
    if (!this.live) return;
    this.handle(call);
  }

  // Stops the ticks and disposes the core's runtime; later answers of
  // reads still under way are dropped.
  dispose(): void {
    if (!this.live) return;
    this.live = false;
    this.stopTicks?.();
    this.stopTicks = null;
    try {
      this.core.dispose();
    } catch (error) {
      this.hooks.report('error', messageOf(error));
    }
  }

  // False when the call failed.
  private handle(call: () => GameBatch | void): boolean {
    let batch: GameBatch | void;
    try {
      batch = call();
    } catch (error) {
      const message = messageOf(error);
      if (message !== this.lastFailure) this.hooks.report('error', message);
      this.lastFailure = message;
      return false;
    }
    this.lastFailure = null;
    if (!batch) return true;
    this.lastState = batch.state;
    this.hooks.apply(batch, this.wallOrigin);
    for (const path of batch.files ?? []) this.read(path);
    if (batch.exit) void this.exit();
    return true;
  }

  // Each file once while its read is under way, however often batches name it.
  private read(path: string): void {
    if (this.reading.has(path)) return;
    this.reading.add(path);
    this.hooks.readFile(path).then(
      (bytes) => {
        this.reading.delete(path);
        if (this.live) this.handle(() => this.core.provideFile(path, bytes));
      },
      (error: unknown) => {
        this.reading.delete(path);
        if (this.live) this.handle(() => this.core.failFile(path, messageOf(error)));
      },
    );
  }

  private async exit(): Promise<void> {
    if (this.exitRequested) return;
    this.exitRequested = true;
    const hostIsClosing = await this.hooks.askHostToExit();
    if (!this.live) return;
    this.handle(() => this.core.exitAnswered(hostIsClosing));
    // A closing host ends the process; nothing else is done.
    if (hostIsClosing) return;
    this.dispose();
    this.hooks.exited();
  }
}
