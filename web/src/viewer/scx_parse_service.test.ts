import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ScxParseService, type ScxRequest, type WorkerLike } from './scx_parse_service';
import { loadFormatsCore, scxV4 } from './test_fixtures';

const formats = await loadFormatsCore();

// A worker whose answers the test gives by hand.
class FakeWorker implements WorkerLike {
  posted: { message: ScxRequest; transfer: Transferable[] }[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  onmessageerror: ((event: MessageEvent) => void) | null = null;

  postMessage(message: unknown, transfer: Transferable[]): void {
    this.posted.push({ message: message as ScxRequest, transfer });
  }
  terminate(): void {
    this.terminated = true;
  }
  // Parses request i the way the real worker does and answers it.
  answer(i: number): void {
    const { id, bytes } = this.posted[i].message;
    try {
      this.onmessage?.({ data: { id, package: formats.parseScxPackage(new Uint8Array(bytes)) } } as MessageEvent);
    } catch (error) {
      this.onmessage?.({ data: { id, error: (error as Error).message } } as MessageEvent);
    }
  }
  send(data: unknown): void {
    this.onmessage?.({ data } as MessageEvent);
  }
}

function service(worker: FakeWorker | (() => never)) {
  const local: Uint8Array[] = [];
  let created = 0;
  const parser = new ScxParseService({
    createWorker: () => {
      created++;
      return typeof worker === 'function' ? worker() : worker;
    },
    parseHere: (bytes) => {
      local.push(bytes);
      return formats.parseScx(bytes);
    },
  });
  return { parser, local, created: () => created };
}

const mesh = (name: string) => scxV4([{ name, texture: 0, triangles: 1 }]);
const names = async (model: Promise<{ meshes: { name: string }[] }>) => (await model).meshes.map((m) => m.name);

test('requests go to one worker with ids from 1, copied bytes transferred, answers matched in any order', async () => {
  const worker = new FakeWorker();
  const { parser, local, created } = service(worker);
  const bytes = mesh('first');
  const first = names(parser.parse(bytes));
  const second = names(parser.parse(mesh('second')));
  assert.equal(created(), 1);
  assert.deepEqual(worker.posted.map((p) => p.message.id), [1, 2]);
  assert.deepEqual(worker.posted[0].transfer, [worker.posted[0].message.bytes]);
  assert.notEqual(worker.posted[0].message.bytes, bytes.buffer);
  assert.equal(bytes.length > 0, true, "the caller's bytes stay usable");
  worker.answer(1);
  worker.answer(0);
  assert.deepEqual(await first, ['first']);
  assert.deepEqual(await second, ['second']);
  assert.equal(local.length, 0);
});

test("the worker's parse failures reach the caller with their message", async () => {
  const worker = new FakeWorker();
  const { parser } = service(worker);
  const failing = parser.parse(Uint8Array.of(1, 2, 3, 4));
  worker.answer(0);
  await assert.rejects(failing, { message: 'Not an INVO mesh' });
  assert.equal(parser.usesWorker, true);
});

test('when the worker cannot be created, parsing runs on the calling thread', async () => {
  const { parser, local, created } = service(() => {
    throw new Error('no workers here');
  });
  assert.deepEqual(await names(parser.parse(mesh('here'))), ['here']);
  assert.deepEqual(await names(parser.parse(mesh('again'))), ['again']);
  assert.equal(created(), 1, 'a worker that failed to start is not tried again');
  assert.equal(local.length, 2);
});

for (const [what, fail] of [
  ['reports an error', (w: FakeWorker) => w.onerror?.(new Event('error') as ErrorEvent)],
  ['cannot read a message', (w: FakeWorker) => w.onmessageerror?.({} as MessageEvent)],
  ['sends an unreadable answer', (w: FakeWorker) => w.send({ id: 'x' })],
  ['cannot start its core', (w: FakeWorker) => w.send({ fatal: 'core module unavailable' })],
] as const) {
  test(`when the worker ${what}, pending and later requests parse on the calling thread`, async () => {
    const worker = new FakeWorker();
    const { parser, local } = service(worker);
    const pending = [names(parser.parse(mesh('a'))), names(parser.parse(mesh('b')))];
    const failing = parser.parse(Uint8Array.of(0));
    fail(worker);
    assert.equal(worker.terminated, true);
    assert.equal(parser.usesWorker, false);
    assert.deepEqual(await Promise.all(pending), [['a'], ['b']]);
    await assert.rejects(failing, { message: 'Not an INVO mesh' });
    assert.deepEqual(await names(parser.parse(mesh('c'))), ['c']);
    assert.equal(worker.posted.length, 3);
    assert.equal(local.length, 4);
  });
}

test('after dispose every pending and later request fails', async () => {
  const worker = new FakeWorker();
  const { parser } = service(worker);
  const pending = parser.parse(mesh('a'));
  parser.dispose();
  assert.equal(worker.terminated, true);
  await assert.rejects(pending, { message: 'SCX parser disposed' });
  await assert.rejects(parser.parse(mesh('b')), { message: 'SCX parser disposed' });
  worker.answer(0);
});
