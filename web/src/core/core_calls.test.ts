import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { DataCore } from '../data/data_core';
import { CoreError } from './core_calls';
import { CoreModule } from './core_module';

const core = await CoreModule.load(new Uint8Array(readFileSync(process.env.VELK_CORE_WASM ?? '')), { report: () => {} });
const calls = core.calls;

test('every status becomes its typed answer, and a failure an error with the core\'s message', () => {
  const fs = calls.json<number>('velk_vfs_create');
  try {
    assert.deepEqual(calls.call('velk_vfs_write', fs, 'Save/a', Uint8Array.of(1, 2)), { status: 'ok', bytes: new Uint8Array(0) });
    assert.deepEqual(calls.optionalBytes('velk_vfs_read', fs, 'save/A'), Uint8Array.of(1, 2));
    assert.deepEqual(calls.call('velk_vfs_read', fs, 'save/b'), { status: 'none' });
    assert.equal(calls.optionalBytes('velk_vfs_read', fs, 'save/b'), null);
    assert.throws(() => calls.bytes('velk_vfs_read', fs, 'save/b'), new CoreError('velk_vfs_read answered no value'));
    assert.throws(() => calls.call('velk_vfs_write', fs, '../x', new Uint8Array(0)), new CoreError('Invalid relative asset path'));
    assert.throws(() => calls.call('velk_no_such_export'), new CoreError('core export velk_no_such_export missing'));
  } finally {
    calls.call('velk_vfs_release', fs);
  }

  const data = new DataCore(core);
  const source = data.createSource([{ path: 'Cars/Car.rpk', size: 1 }]);
  try {
    assert.deepEqual(calls.call('velk_data_source_pack', source, 'cars.car'), { status: 'pending', files: ['cars/car.rpk'] });
    assert.deepEqual(calls.lookup('velk_data_source_pack', source, 'CARS/car'), { awaitedFiles: ['cars/car.rpk'] });
  } finally {
    data.releaseSource(source);
  }
});

test('a pack handed over is freed on every path, also when its path cannot be converted', () => {
  const data = new DataCore(core);
  const source = data.createSource([{ path: 'big.rpk', size: 1 }]);
  const unconvertible = { toString: () => { throw new Error('no text'); } } as unknown as string;
  const big = new Uint8Array(4 * 1024 * 1024);
  try {
    // Warm up: the first hand-over may grow the memory once.
    assert.throws(() => data.providePack(source, unconvertible, big), { message: 'no text' });
    const before = calls.memoryBytes;
    for (let i = 0; i < 48; i++) {
      assert.throws(() => data.providePack(source, unconvertible, big), { message: 'no text' });
      // A released source refuses the pack, and the core frees the block it took over.
      assert.throws(() => data.providePack(source + 1000, 'big.rpk', big), new CoreError('Game file source released'));
    }
    // 96 blocks of 4 MiB kept would have grown the memory by 384 MiB.
    assert.ok(calls.memoryBytes - before <= 8 * 1024 * 1024, `memory grew by ${calls.memoryBytes - before} bytes`);
  } finally {
    data.releaseSource(source);
  }
});

test('bytes handed to a call land intact however much the memory grows on the way', () => {
  const before = calls.memoryBytes;
  const large = new Uint8Array(32 * 1024 * 1024);
  for (let i = 0; i < large.length; i += 4096) large[i] = 0x80;
  const decoded = calls.text('velk_decode_windows1252', large);
  assert.ok(calls.memoryBytes > before);
  assert.equal(decoded.length, large.length);
  assert.equal(decoded[0], '€');
  assert.equal(decoded[4096], '€');
  assert.equal(decoded[1], '\0');
});
