import assert from 'node:assert/strict';
import { test } from 'node:test';
import type { GameBatch } from './game_batch';
import type { GameCorePort } from './game_port';
import { GameSession, TICK_INTERVAL_MS, type SessionClock, type SessionHooks } from './game_session';

// A core that records its calls and answers the batches the test queues.
class FakeCore implements GameCorePort {
  calls: string[] = [];
  next: GameBatch[] = [];
  failNext: string | null = null;

  private answer(call: string): GameBatch {
    this.calls.push(call);
    if (this.failNext) {
      const message = this.failNext;
      this.failNext = null;
      throw new Error(message);
    }
    return this.next.shift() ?? batch({ state: 'running' });
  }
  start(source: number, fs: number, flags: number): GameBatch {
    return this.answer(`start ${source} ${fs} ${flags}`);
  }
  tick(nowMs: number): GameBatch {
    return this.answer(`tick ${nowMs}`);
  }
  provideFile(path: string, bytes: Uint8Array): GameBatch {
    return this.answer(`provide ${path} ${bytes.length}`);
  }
  failFile(path: string, message: string): GameBatch {
    return this.answer(`fail ${path} ${message}`);
  }
  exitAnswered(hostIsClosing: boolean): GameBatch {
    return this.answer(`exit ${hostIsClosing}`);
  }
  dispose(): void {
    this.calls.push('dispose');
  }
}

class FakeClock implements SessionClock {
  time = 1000;
  tasks = new Set<() => void>();
  periods: number[] = [];
  now(): number {
    return this.time;
  }
  wallNow(): number {
    return 5_000_000;
  }
  every(ms: number, task: () => void): () => void {
    this.periods.push(ms);
    this.tasks.add(task);
    return () => this.tasks.delete(task);
  }
  advance(ms: number): void {
    this.time += ms;
    for (const task of this.tasks) task();
  }
}

// A batch with nothing in it but what the test gives.
function batch(fields: Partial<GameBatch> & Pick<GameBatch, 'state'>): GameBatch {
  return { console: [], render: [], files: [], ...fields };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

function setUp(files: Record<string, Uint8Array | Error> = {}, hostCloses = false) {
  const core = new FakeCore();
  const clock = new FakeClock();
  const applied: { batch: GameBatch; wallOrigin: number }[] = [];
  const reports: string[] = [];
  const reads: string[] = [];
  let exitRequests = 0;
  let exited = 0;
  const hooks: SessionHooks = {
    readFile: async (path) => {
      reads.push(path);
      await settle();
      const file = files[path];
      if (file instanceof Error) throw file;
      if (!file) throw new Error(`Asset missing: ${path}`);
      return file;
    },
    apply: (batch, wallOrigin) => applied.push({ batch, wallOrigin }),
    report: (level, message) => reports.push(`${level}: ${message}`),
    askHostToExit: async () => {
      exitRequests++;
      return hostCloses;
    },
    exited: () => exited++,
  };
  const session = new GameSession(core, hooks, clock);
  return { core, clock, session, applied, reports, reads, exitRequests: () => exitRequests, exited: () => exited };
}

test('the session starts the core, ticks it with the time since the start and hands on every batch', () => {
  const { core, clock, session, applied } = setUp();
  core.next.push(batch({ state: 'starting', console: [{ time: 0, level: 'info', message: 'Entry' }] }));
  session.start(3, 4, 1);
  assert.deepEqual(clock.periods, [TICK_INTERVAL_MS]);
  clock.advance(20);
  clock.advance(30);
  assert.deepEqual(core.calls, ['start 3 4 1', 'tick 20', 'tick 50']);
  assert.equal(applied.length, 3);
  assert.equal(applied[0].wallOrigin, 5_000_000);
  assert.equal(session.state, 'running');
  assert.throws(() => session.start(3, 4, 0), /already runs/);
});

test('requested files are read once while under way and answered with their bytes or their failure', async () => {
  const { core, clock, session, reads } = setUp({ 'system.rpk': new Uint8Array(7), 'bad.rpk': new Error('Read failed') });
  core.next.push(batch({ state: 'starting', files: ['system.rpk', 'bad.rpk', 'missing.rpk'] }));
  session.start(1, 2, 0);
  // The next tick names a file again before its read finished.
  core.next.push(batch({ state: 'starting', files: ['system.rpk'] }));
  clock.advance(20);
  await settle();
  await settle();
  assert.deepEqual(reads, ['system.rpk', 'bad.rpk', 'missing.rpk']);
  assert.deepEqual(core.calls.slice(2).sort(), ['fail bad.rpk Read failed', 'fail missing.rpk Asset missing: missing.rpk', 'provide system.rpk 7']);
});

test('a failing core call is reported once while it keeps failing, and the ticks go on', () => {
  const { core, clock, session, reports, applied } = setUp();
  session.start(1, 2, 0);
  for (const message of ['Game runtime disposed', 'Game runtime disposed', null, 'Game runtime disposed']) {
    core.failNext = message;
    clock.advance(20);
  }
  assert.deepEqual(reports, ['error: Game runtime disposed', 'error: Game runtime disposed']);
  assert.deepEqual(core.calls, ['start 1 2 0', 'tick 20', 'tick 40', 'tick 60', 'tick 80']);
  assert.equal(applied.length, 2);
});

test('a game that cannot start is not ticked', () => {
  const { core, clock, session, reports } = setUp();
  core.failNext = 'core export velk_game_start missing';
  session.start(1, 2, 0);
  clock.advance(20);
  assert.deepEqual(reports, ['error: core export velk_game_start missing']);
  assert.deepEqual(core.calls, ['start 1 2 0']);
  assert.equal(session.running, false);
  assert.deepEqual(clock.periods, []);
});

test('an exit the host does not answer with closing ends the run and shows the notice, once', async () => {
  const { core, clock, session, exited, exitRequests } = setUp({}, false);
  session.start(1, 2, 0);
  core.next.push(batch({ state: 'running', exit: true }));
  clock.advance(20);
  core.next.push(batch({ state: 'running', exit: true }));
  clock.advance(20);
  await settle();
  assert.equal(exitRequests(), 1);
  assert.deepEqual(core.calls, ['start 1 2 0', 'tick 20', 'tick 40', 'exit false', 'dispose']);
  assert.equal(exited(), 1);
  assert.equal(session.running, false);
  clock.advance(20);
  assert.equal(core.calls.length, 5, 'no tick after the run ended');
});

test('a closing host gets its answer passed on and nothing else is done', async () => {
  const { core, clock, session, exited } = setUp({}, true);
  core.next.push(batch({ state: 'running', exit: true }));
  session.start(1, 2, 0);
  await settle();
  assert.deepEqual(core.calls, ['start 1 2 0', 'exit true']);
  assert.equal(exited(), 0);
  assert.equal(session.running, true);
  clock.advance(20);
  assert.equal(core.calls.at(-1), 'tick 20');
});

test('after dispose no tick runs and reads still under way are not answered', async () => {
  const { core, clock, session } = setUp({ 'a.rpk': new Uint8Array(1) });
  core.next.push(batch({ state: 'starting', files: ['a.rpk'] }));
  session.start(1, 2, 0);
  session.dispose();
  session.dispose();
  clock.advance(20);
  await settle();
  await settle();
  assert.deepEqual(core.calls, ['start 1 2 0', 'dispose']);
});

test('a page event sent into the core has its batch applied and its files read; nothing is sent after the run', async () => {
  const { core, session, applied, reads, reports } = setUp({ 'frontend.rpk': new Uint8Array(2) });
  session.send(() => core.tick(-1));
  assert.deepEqual(core.calls, [], 'nothing is sent before the start');
  session.start(1, 2, 0);
  session.send(() => batch({ state: 'running', files: ['frontend.rpk'], console: [{ time: 5, level: 'info', message: 'clicked' }] }));
  await settle();
  assert.deepEqual(reads, ['frontend.rpk']);
  assert.equal(applied[1]?.batch.console[0]?.message, 'clicked');
  assert.deepEqual(core.calls, ['start 1 2 0', 'provide frontend.rpk 2']);
  session.send(() => {
    throw new Error('OSD element 9 is unknown');
  });
  assert.deepEqual(reports, ['error: OSD element 9 is unknown']);
  session.dispose();
  let called = false;
  session.send(() => {
    called = true;
  });
  assert.equal(called, false);
});
