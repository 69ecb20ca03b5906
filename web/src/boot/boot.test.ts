import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadDataCore } from '../data/test_fixtures';
import { GameBoot, type BootedSource } from './boot';

const data = await loadDataCore();

function recordingView() {
  const shown: Record<string, string> = {};
  return {
    shown,
    view: {
      showConnection: (text: string) => (shown.connection = text),
      showDetails: (text: string) => (shown.details = text),
      showStatus: (text: string, kind: string) => (shown.status = `${text} (${kind})`),
    },
  };
}

test('without a catalogue the page asks for a folder with the host\'s reason', async () => {
  const { shown, view } = recordingView();
  const booted: BootedSource[] = [];
  const boot = new GameBoot(data, view, (source) => booted.push(source), async () => new Response('No game folder selected', { status: 404 }));
  assert.equal(await boot.start(), false);
  assert.deepEqual(shown, {
    connection: 'Select game folder',
    details: 'Game catalog unavailable. Select an installed game with Open game folder. No game folder selected',
    status: 'No catalog (error)',
  });
  assert.equal(booted.length, 0);

  const failing = new GameBoot(data, view, () => {}, async () => new Response('not json'));
  assert.equal(await failing.start(), false);
  assert.match(shown.details, /^Game catalog unavailable\. Select an installed game with Open game folder\. /);
});

test('the host\'s catalogue becomes the "Local installation"', async () => {
  const { shown, view } = recordingView();
  const booted: BootedSource[] = [];
  const boot = new GameBoot(data, view, (source) => booted.push(source), async (input) =>
    input === '/api/game/index' ? new Response('[{"path":"sl/a.rpk","size":3}]') : new Response(Uint8Array.of(7)),
  );
  assert.equal(await boot.start(), true);
  assert.equal(booted.length, 1);
  assert.equal(booted[0].label, 'Local installation');
  assert.equal(booted[0].isHost, true);
  assert.deepEqual(await booted[0].source.read('SL/A.RPK'), Uint8Array.of(7));
  assert.equal(shown.connection, 'Local installation');
});

test('a picked folder becomes the "Selected folder"; an empty pick changes nothing', () => {
  const { view } = recordingView();
  const booted: BootedSource[] = [];
  const boot = new GameBoot(data, view, (source) => booted.push(source), async () => new Response(''));
  assert.equal(boot.pickFolder([]), false);
  const picked = { webkitRelativePath: 'Nightcurb/system/x.cfg', name: 'x.cfg', size: 2, arrayBuffer: async () => new ArrayBuffer(2) };
  assert.equal(boot.pickFolder([picked]), true);
  assert.equal(booted[0].label, 'Selected folder');
  assert.equal(booted[0].isHost, false);
  assert.deepEqual(booted[0].source.files, [{ path: 'system/x.cfg', size: 2 }]);
});
