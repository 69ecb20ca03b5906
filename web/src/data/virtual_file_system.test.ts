import assert from 'node:assert/strict';
import { test } from 'node:test';
import { GameFileSource } from './game_file_source';
import { MemoryOverlayStore, openOverlayStore, type OverlayStore, type StoredFile } from './overlay_store';
import { loadDataCore } from './test_fixtures';
import { VirtualFileSystem } from './virtual_file_system';

const data = await loadDataCore();
const bytes = (text: string) => new TextEncoder().encode(text);

// A store that records the order of writes and fails on request.
class RecordingStore implements OverlayStore {
  readonly writes: [string, string | null][] = [];
  failOn: string | null = null;
  constructor(private readonly stored: [string, StoredFile][] = []) {}
  async entries(): Promise<[string, StoredFile][]> {
    return this.stored;
  }
  async set(key: string, value: StoredFile): Promise<void> {
    await new Promise((resolve) => setTimeout(resolve, key.length % 3));  // writes finish out of step
    if (key === this.failOn) throw new Error('IndexedDB write failed');
    this.writes.push([key, value === null ? null : new TextDecoder().decode(value)]);
  }
}

test('writes reach the store in the order of the changes and show at once', async () => {
  const store = new RecordingStore();
  const fs = await VirtualFileSystem.load(data, store);
  fs.indexOriginalPath('Save/Game.dat');
  fs.write('Save/A', bytes('one'));
  assert.deepEqual(fs.read('save/a'), bytes('one'));
  assert.equal(fs.delete('save/game.dat'), true);
  assert.equal(fs.delete('save/game.dat'), false);
  fs.write('save/bb', bytes('two'));
  assert.equal(fs.move('save/bb', 'save/ccc'), true);
  assert.equal(fs.copy('save/a', 'save/dddd'), true);
  await fs.flush();
  assert.deepEqual(store.writes, [
    ['save/a', 'one'],
    ['save/game.dat', null],
    ['save/bb', 'two'],
    ['save/ccc', 'two'],
    ['save/bb', null],
    ['save/dddd', 'one'],
  ]);
  assert.equal(fs.exists('save/game.dat'), false);
  assert.equal(fs.shadows('save/game.dat'), true);
  assert.deepEqual(fs.overlayEntries().map(([path]) => path), ['save/a', 'save/game.dat', 'save/bb', 'save/ccc', 'save/dddd']);
});

test('a failed store write surfaces through flush, and later writes fail with it', async () => {
  const store = new RecordingStore();
  store.failOn = 'save/b';
  const fs = await VirtualFileSystem.load(data, store);
  fs.write('save/a', bytes('1'));
  fs.write('save/b', bytes('2'));  // the caller sees no failure
  fs.write('save/c', bytes('3'));
  assert.deepEqual(fs.read('save/c'), bytes('3'));
  await assert.rejects(fs.flush(), { message: 'IndexedDB write failed' });
  assert.deepEqual(store.writes, [['save/a', '1']]);
});

test('the overlay comes back from the store: deletions stay deletions', async () => {
  const store = new MemoryOverlayStore();
  const first = await VirtualFileSystem.load(data, store);
  first.indexOriginalPath('save/old');
  first.delete('save/old');
  first.write('save/new', bytes('x'));
  await first.flush();
  first.dispose();
  assert.throws(() => first.read('save/new'), { message: 'VirtualFileSystem disposed' });

  const second = await VirtualFileSystem.load(data, store);
  second.indexOriginalPath('save/old');
  assert.equal(second.exists('save/old'), false);
  assert.equal(second.shadows('save/old'), true);
  assert.deepEqual(second.read('SAVE\\NEW'), bytes('x'));
});

test('the memory store copies bytes both ways; without IndexedDB it is the store', async () => {
  const store = await openOverlayStore(undefined);
  assert.ok(store instanceof MemoryOverlayStore);
  const value = bytes('abc');
  await store.set('k', value);
  value[0] = 0;
  const [[, stored]] = await store.entries();
  assert.deepEqual(stored, bytes('abc'));
  stored![1] = 0;
  assert.deepEqual((await store.entries())[0][1], bytes('abc'));
});

test('a script run mounts the control files and indexes the rest', async () => {
  const files: Record<string, string> = { 'Save/Controls/keys.cfg': 'k', 'save/controls/sub/x.cfg': 's', 'save/other.cfg': 'o' };
  const source = new GameFileSource(data, Object.keys(files).map((path) => ({ path, size: 1 })), async (path) => bytes(files[path]));
  const fs = await VirtualFileSystem.forSource(data, new MemoryOverlayStore(), source);
  assert.deepEqual(fs.originalPaths(), ['save/controls/keys.cfg']);
  assert.deepEqual(fs.read('save/controls/keys.cfg'), bytes('k'));
  assert.equal(fs.read('save/other.cfg'), null);
  assert.equal(fs.exists('save/other.cfg'), true);
  assert.deepEqual(fs.find('save/*.*', 2, source), ['controls']);
  assert.deepEqual(fs.find('save/*.cfg', 1, source), ['other.cfg']);
});
