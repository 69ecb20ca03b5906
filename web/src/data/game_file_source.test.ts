import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CoreError } from '../core/core_calls';
import { GameFileSource } from './game_file_source';
import { fetchCatalogue, gameVideoUrl, hostReader, requestHostExit } from './host_reader';
import { pickedFolder } from './folder_reader';
import { loadDataCore, rpak } from './test_fixtures';

const data = await loadDataCore();

// A reader over files in memory that records what it was asked for, and
// the most reads that were under way at one time.
function memoryReader(files: Record<string, Uint8Array>) {
  const reads: string[] = [];
  const overlap = { now: 0, most: 0 };
  const reader = async (path: string) => {
    reads.push(path);
    overlap.most = Math.max(overlap.most, ++overlap.now);
    try {
      await new Promise((resolve) => setTimeout(resolve, 5));
      const bytes = files[path];
      if (!bytes) throw new Error(`${path}: No such file`);
      return bytes;
    } finally {
      overlap.now--;
    }
  };
  return { reads, reader, overlap };
}

// How often each path occurs.
function counts(paths: string[]): Record<string, number> {
  const out: Record<string, number> = {};
  for (const path of paths) out[path] = (out[path] ?? 0) + 1;
  return out;
}

test('paths normalise in the core with their exact messages', () => {
  assert.equal(data.normalizeGamePath('./Data//Cars/X.RPK'), 'data/cars/x.rpk');
  assert.equal(data.normalizeGamePath('\\x'), 'x');
  for (const bad of ['a\\..\\b', 'C:/x', '/x']) assert.throws(() => data.normalizeGamePath(bad), { message: 'Invalid relative asset path' });
  assert.equal(data.normalizePackPath('cars.racers.Rovuda'), 'cars/racers/rovuda.rpk');
  assert.equal(data.isVehicleSavePath('Save/Cars/Mine'), true);
  assert.equal(data.isVehicleSavePath('save/cars/mine.cfg'), false);
});

test('the index keeps the later of two records and reads the record\'s own path', async () => {
  const { reads, reader } = memoryReader({ 'cars/X.rpk': Uint8Array.of(1), 'a.rpk': Uint8Array.of(2) });
  const source = new GameFileSource(data, [{ path: 'A.rpk', size: 1 }, { path: 'cars/X.rpk', size: 5 }, { path: 'a.rpk', size: 3 }], reader);
  assert.equal(source.files.length, 3);
  assert.equal(source.byPath.get('a.rpk')?.size, 3);
  assert.equal(source.byPath.has('A.rpk'), false);
  assert.deepEqual(await source.read('CARS\\x.rpk'), Uint8Array.of(1));
  assert.deepEqual(reads, ['cars/X.rpk']);
  await assert.rejects(source.read('CARS/y.rpk'), { message: 'Asset missing: CARS/y.rpk' });
  await assert.rejects(source.read('../x'), { message: 'Invalid relative asset path' });
  source.dispose();
  await assert.rejects(source.read('a.rpk'), { message: 'GameFileSource disposed' });
});

test('packs are read once, shared by concurrent lookups, and a failure stays', async () => {
  const { reads, reader } = memoryReader({
    'cars/Car.rpk': rpak([{ id: 1, type: 14, text: 'mesh 0x20011\ntexture 0x5' }, { id: 5, type: 7, text: 'sourcefile paint.png' }], [
      { id: 0x20000, path: 'cars\\common' },
    ]),
    'cars/common.rpk': rpak([{ id: 0x11, type: 14, text: 'sourcefile cars/body.scx' }]),
    'broken.rpk': Uint8Array.of(0x52, 0x50, 0x41, 0x4b, 1, 2, 0, 0),
  });
  const source = new GameFileSource(
    data,
    ['cars/Car.rpk', 'cars/common.rpk', 'cars/body.scx', 'broken.rpk'].map((path) => ({ path, size: 1 })),
    reader,
  );
  const [first, second] = await Promise.all([source.modelForResource('cars.car', 1), source.modelForResource('cars/CAR.rpk', 1)]);
  assert.deepEqual(first, { path: 'cars/body.scx', textures: ['paint.png'] });
  assert.deepEqual(second, first);
  assert.deepEqual(reads.sort(), ['cars/Car.rpk', 'cars/common.rpk']);

  const resource = await source.resource('cars/car', 0x20011);
  assert.equal(resource.packPath, 'cars\\common');
  assert.equal(resource.entry.typeId, 0x11);
  const pack = await source.pack('cars/car');
  assert.equal(pack.entries.length, 2);
  assert.deepEqual(pack.entries[1].properties, [{ key: 'sourcefile', value: 'paint.png', line: 1 }]);

  await assert.rejects(source.pack('broken'), { message: 'Unsupported RPAK version 0x201' });
  await assert.rejects(source.pack('broken'), { message: 'Unsupported RPAK version 0x201' });
  await assert.rejects(source.pack('absent'), { message: 'Asset missing: absent.rpk' });
  await assert.rejects(source.resource('cars/car', 0x30001), { message: 'Resource dependency slot 3 missing in cars/car.rpk' });
  assert.equal(reads.filter((path) => path === 'broken.rpk').length, 1);
});

test('the packs a model needs are read side by side, each once, and handed to the core once', async () => {
  const { reads, reader, overlap } = memoryReader({
    'cars/Car.rpk': rpak(
      [
        { id: 1, type: 14, text: 'mesh 0x30005\ntexture 0x10001\ntexture 0x20002' },
        { id: 2, type: 14, text: 'mesh 0x30005\ntexture 0x20002\ntexture 0x10003' },
      ],
      [{ id: 0x10000, path: 'cars/paint' }, { id: 0x20000, path: 'cars/tyres' }, { id: 0x30000, path: 'cars/mesh' }],
    ),
    'cars/paint.rpk': rpak([{ id: 1, type: 7, text: 'sourcefile paint.png' }, { id: 3, type: 7, text: 'sourcefile decal.png' }]),
    'cars/tyres.rpk': rpak([{ id: 2, type: 7, text: 'sourcefile tyre.png' }]),
    'cars/mesh.rpk': rpak([{ id: 5, type: 14, text: 'sourcefile cars/body.scx' }]),
  });
  const files = ['cars/Car.rpk', 'cars/paint.rpk', 'cars/tyres.rpk', 'cars/mesh.rpk', 'cars/body.scx'].map((path) => ({ path, size: 1 }));
  const source = new GameFileSource(data, files, reader);
  const provided: string[] = [];
  const provide = data.providePack.bind(data);
  data.providePack = (handle, path, bytes) => {
    provided.push(path);
    provide(handle, path, bytes);
  };
  try {
    // Two lookups at once that share every pack.
    const [first, second] = await Promise.all([source.modelForResource('cars/car', 1), source.modelForResource('cars/car', 2)]);
    assert.deepEqual(first, { path: 'cars/body.scx', textures: ['paint.png', 'tyre.png'] });
    assert.deepEqual(second, { path: 'cars/body.scx', textures: ['tyre.png', 'decal.png'] });
    const once = { 'cars/Car.rpk': 1, 'cars/paint.rpk': 1, 'cars/tyres.rpk': 1, 'cars/mesh.rpk': 1 };
    assert.deepEqual(counts(reads), once);
    assert.deepEqual(counts(provided), { 'cars/car.rpk': 1, 'cars/paint.rpk': 1, 'cars/tyres.rpk': 1, 'cars/mesh.rpk': 1 });
    // The three packs named through the first one were under way together.
    assert.equal(reads[0], 'cars/Car.rpk');
    assert.equal(overlap.most, 3);
    // Asked again, everything is at hand: nothing is read or handed over again.
    assert.deepEqual(await source.modelForResource('cars/car', 2), second);
    assert.deepEqual(counts(reads), once);
    assert.equal(provided.length, 4);
  } finally {
    delete (data as { providePack?: unknown }).providePack;
    source.dispose();
  }
});

test('textures of a mesh are found through the packs that use it, reading each pack once', async () => {
  const { reads, reader } = memoryReader({
    'cars/far.rpk': rpak([{ id: 1, type: 14, text: 'mesh 0x2\ntexture 0x3' }, { id: 2, type: 14, text: 'sourcefile cars/x/body.scx' }, { id: 3, type: 7, text: 'sourcefile far.png' }]),
    'cars/x/near.rpk': rpak([{ id: 5, type: 14, text: 'sourcefile cars/x/BODY.scy' }, { id: 6, type: 14, text: 'mesh 0x5\ntexture 0x7' }, { id: 7, type: 7, text: 'sourcefile near.png' }]),
  });
  const files = ['cars/far.rpk', 'cars/x/near.rpk', 'cars/x/body.scx'].map((path) => ({ path, size: 1 }));
  const source = new GameFileSource(data, files, reader);
  assert.deepEqual(await source.texturesForModelSource('Cars/X/Body.scx'), ['near.png']);
  assert.deepEqual(reads, ['cars/x/near.rpk']);  // the pack beside the mesh answered first
  assert.equal(await source.texturesForModelSource('cars/none.scx'), null);
  assert.deepEqual(reads.sort(), ['cars/far.rpk', 'cars/x/near.rpk']);
});

test('a host read that fails fails the pack with the host\'s text', async () => {
  const source = new GameFileSource(data, [{ path: 'gone.rpk', size: 1 }], async () => {
    throw new Error('Path outside game root');
  });
  await assert.rejects(source.pack('gone'), { message: 'Path outside game root' });
});

test('runtime textures register once and need a catalogue file', () => {
  const source = new GameFileSource(data, [{ path: 'Paint/Red.png', size: 1 }], async () => new Uint8Array());
  assert.deepEqual(source.registerTexture('paint\\RED.png'), { pack: '__runtime/textures.rpk', id: 1 });
  assert.deepEqual(source.registerTexture('Paint/Red.png'), { pack: '__runtime/textures.rpk', id: 1 });
  assert.equal(source.runtimeTextureSource(1), 'paint/red.png');
  assert.equal(source.runtimeTextureSource(2), null);
  assert.throws(() => source.registerTexture('missing.png'), new CoreError('Texture asset missing: missing.png'));
});

test('the host reader asks the provider\'s routes and fails with the response text', async () => {
  const asked: string[] = [];
  const fetchFn = async (input: string) => {
    asked.push(input);
    if (input === '/api/game/index') return new Response('[{"path":"cars/X.rpk","size":4},{"path":"v.avi","size":0}]');
    if (input.includes('bad')) return new Response('Unsupported game asset type: .avi', { status: 403 });
    return new Response(Uint8Array.of(1, 2));
  };
  assert.deepEqual(await fetchCatalogue(fetchFn), [{ path: 'cars/X.rpk', size: 4 }, { path: 'v.avi', size: 0 }]);
  const read = hostReader(fetchFn);
  assert.deepEqual(await read('save/a b&c#.sav'), Uint8Array.of(1, 2));
  assert.equal(asked[1], '/api/game/file?path=save%2Fa%20b%26c%23.sav');
  await assert.rejects(read('bad.avi'), { message: 'Unsupported game asset type: .avi' });
  await assert.rejects(
    fetchCatalogue(async () => new Response('No game folder selected', { status: 404 })),
    { message: 'No game folder selected' },
  );
});

test('a picked folder drops its own name and the later of two files wins', async () => {
  const file = (webkitRelativePath: string, text: string) => ({
    webkitRelativePath,
    name: webkitRelativePath.split('/').pop() ?? '',
    size: text.length,
    arrayBuffer: async () => new TextEncoder().encode(text).buffer as ArrayBuffer,
  });
  assert.equal(pickedFolder([]), null);
  const folder = pickedFolder([file('Game/system/a.cfg', 'one'), file('Game/sl/b.rpk', 'bb'), file('Other/system/a.cfg', 'three')]);
  assert.ok(folder);
  assert.deepEqual(folder.files, [{ path: 'system/a.cfg', size: 5 }, { path: 'sl/b.rpk', size: 2 }]);
  assert.equal(new TextDecoder().decode(await folder.reader('system/a.cfg')), 'three');
  await assert.rejects(folder.reader('nothing'), { message: 'Asset missing: nothing' });
});

test('the exit request trusts only the host\'s exit header; videos name their path', async () => {
  const answer = (status: number, header?: string) => async () =>
    new Response(null, { status, headers: header === undefined ? {} : { 'x-velk-exit': header } });
  assert.equal(await requestHostExit(answer(200, '1')), true);
  assert.equal(await requestHostExit(answer(200, 'yes')), false);
  assert.equal(await requestHostExit(answer(200)), false);
  assert.equal(await requestHostExit(answer(404, '1')), false);
  assert.equal(await requestHostExit(async () => { throw new TypeError('Failed to fetch'); }), false);
  // The host ends only on a POST; any other method is refused with 405.
  const asked: unknown[] = [];
  const refused = async (...request: unknown[]) => { asked.push(request); return new Response(null, { status: 405 }); };
  assert.equal(await requestHostExit(refused), false);
  assert.deepEqual(asked, [['/api/app/exit', { method: 'POST' }]]);
  assert.equal(gameVideoUrl('data\\Fmv\\intro.avi'), '/api/game/video?path=data%2FFmv%2Fintro.avi');
});
