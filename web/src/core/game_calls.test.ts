import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { DataCore } from '../data/data_core';
import { CoreError } from './core_calls';
import { CoreModule } from './core_module';
import { GameCore, type GameBatch } from './game_calls';

const core = await CoreModule.load(new Uint8Array(readFileSync(process.env.VELK_CORE_WASM ?? '')), { report: () => {} });
const data = new DataCore(core);
const game = new GameCore(core.calls);
const encoder = new TextEncoder();

const INIT = 'sl/scripts/game/src/Init.java';

// A game folder of one start-up script, started over fresh handles.
function startGame(init: string): { batch: GameBatch; release: () => void } {
  const source = data.createSource([{ path: INIT, size: init.length }]);
  const fs = data.createFileSystem();
  const batch = game.start(source, fs);
  return {
    batch,
    release: () => {
      game.dispose();
      data.releaseFileSystem(fs);
      data.releaseSource(source);
    },
  };
}

function messages(...batches: GameBatch[]): string[] {
  return batches.flatMap((batch) => batch.console.map((line) => `[${line.level}] ${line.message}`));
}

test('start-up asks for its script, goes on when it is provided, and ticks move the game clock', () => {
  const init = `package java.game;
public class Init
{
	public Init( int mode )
	{
		System.log( "started " + mode );
		Thread.sleep( 200.0 );
		System.log( "slept" );
	}
}
`;
  const { batch: first, release } = startGame(init);
  try {
    assert.equal(first.state, 'starting');
    assert.deepEqual(first.files, [INIT]);
    assert.deepEqual(first.render, []);
    const provided = game.provideFile(INIT, encoder.encode(init));
    assert.equal(provided.state, 'starting');
    assert.deepEqual(provided.files, []);
    const early = game.tick(100);
    assert.equal(early.state, 'starting');
    const done = game.tick(250);
    assert.equal(done.state, 'running');
    assert.deepEqual(messages(first, provided, early, done), [
      '[info] Entry: sl/scripts/game/src/Init.java \u2192 new Init(0)',
      '[info] started 0',
      '[info] slept',
      '[info] Init.java completed',
    ]);
    // Console times are on the game clock.
    assert.deepEqual(done.console.map((line) => line.time), [200, 200]);
  } finally {
    release();
  }
});

test('a failed read and System.exit() reach the batch; an unanswered exit ends the game', () => {
  const { release } = startGame('');
  try {
    const failed = game.failFile(INIT, 'the folder went away');
    assert.equal(failed.state, 'failed');
    assert.match(messages(failed).at(-1) ?? '', /^\[error\] .*the folder went away/);
  } finally {
    release();
  }

  const init = 'package java.game; public class Init { public Init( int mode ) { System.exit(); } }';
  const { release: releaseExiting } = startGame(init);
  try {
    const exiting = game.provideFile(INIT, encoder.encode(init));
    assert.equal(exiting.exit, true);
    assert.equal(exiting.state, 'running');
    const exited = game.exitAnswered(false);
    assert.equal(exited.state, 'exited');
    assert.equal(exited.exit, undefined);
    assert.equal(game.tick(5000).state, 'exited');
  } finally {
    releaseExiting();
  }
  assert.throws(() => game.tick(1), new CoreError('No game is running'));
});
