import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CoreError, HandOver, type CoreAnswer, type CoreArgument, type CoreCalls } from '../core/core_calls';
import { CarCore, partsOf, type CarAssembly } from './car_core';
import { partRows } from './parts_panel';
import { peakOf, plotScale, plotX, plotY } from './dyno_plot';

const encoder = new TextEncoder();

// A core whose assembly waits for a pack, then two CFGs (one unreadable the
// first time it is asked), recording what it is given.
function fakeCore(script: CoreAnswer[]) {
  const given: string[] = [];
  const calls = {
    call(name: string, ...args: CoreArgument[]): CoreAnswer {
      if (name === 'velk_car_provide_file') {
        given.push(`file ${String(args[1])} ${(args[2] as HandOver).bytes.length}`);
        return { status: 'ok', bytes: new Uint8Array() };
      }
      if (name === 'velk_car_fail_file') {
        given.push(`failed ${String(args[1])}: ${String(args[2])}`);
        return { status: 'ok', bytes: new Uint8Array() };
      }
      given.push(`${name} ${args.join(' ')}`);
      const next = script.shift();
      if (!next) throw new CoreError('asked too often');
      return next;
    },
  } as unknown as CoreCalls;
  return { calls, given };
}

const tree: CarAssembly = {
  partCount: 3,
  root: {
    part: 1, alias: 'car', pack: 'cars/a.rpk', id: 6, cfg: 'cars/a.cfg', condition: 1, matrix: [], slots: [],
    children: [
      { part: 2, alias: 'shell', pack: 'cars/a.rpk', id: 7, cfg: 'c', condition: 0.5, parentSlot: 10, ownSlot: 1, matrix: [], slots: [],
        children: [{ part: 3, alias: 'hood', pack: 'cars/b.rpk', id: 8, cfg: 'c', condition: 0.254, parentSlot: 11, ownSlot: 1, matrix: [], slots: [], children: [] }] },
    ],
  },
  warnings: [],
};

test('an assembly is asked again after its packs and files are handed over, until it answers', async () => {
  const { calls, given } = fakeCore([
    { status: 'pending', files: ['cars/a.rpk'] },
    { status: 'pending', files: ['cars/a.cfg', 'cars/gone.cfg'] },
    { status: 'ok', bytes: encoder.encode(JSON.stringify(tree)) },
  ]);
  const packs: string[] = [];
  const files = {
    coreHandle: 4,
    read: async (path: string) => {
      if (path === 'cars/gone.cfg') throw new Error('Asset missing: cars/gone.cfg');
      return encoder.encode(`cfg of ${path}`);
    },
    pack: async (path: string) => void packs.push(path),
  };
  const assembly = await new CarCore(calls).assemble(files, 'cars/a.rpk', 6);
  assert.deepEqual(assembly, tree);
  assert.deepEqual(packs, ['cars/a.rpk']);
  assert.deepEqual(given, [
    'velk_car_assemble 4 cars/a.rpk 6',
    'velk_car_assemble 4 cars/a.rpk 6',
    'file cars/a.cfg 17',
    'failed cars/gone.cfg: Asset missing: cars/gone.cfg',
    'velk_car_assemble 4 cars/a.rpk 6',
  ]);
});

test('a core that keeps waiting fails instead of asking forever', async () => {
  const { calls } = fakeCore(Array.from({ length: 100 }, () => ({ status: 'pending', files: ['x.cfg'] }) as CoreAnswer));
  const files = { coreHandle: 1, read: async () => new Uint8Array(1), pack: async () => undefined };
  await assert.rejects(new CarCore(calls).dyno(files, 'p.rpk', 1), /velk_car_dyno kept waiting for files/);
});

test('the parts panel lists the tree depth first with slot, alias, pack:id and condition', () => {
  assert.deepEqual(partsOf(tree).map((p) => p.part), [1, 2, 3]);
  assert.deepEqual(
    partRows(tree).map((r) => [r.depth, r.slot, r.alias, r.resource, r.condition]),
    [
      [0, 'root', 'car', 'cars/a.rpk:6', '100%'],
      [1, 'slot 10', 'shell', 'cars/a.rpk:7', '50%'],
      [2, 'slot 11', 'hood', 'cars/b.rpk:8', '25%'],
    ],
  );
});

test('the dyno plot scales rpm across and each curve up to just above its maximum', () => {
  const point = (rpm: number, torque: number, hp: number) => ({ rpm, torque, watts: hp / 0.00134, hp });
  const report = {
    part: 'p:1', class: 'E', rpmStep: 1000, maximumRpm: 4000, maxTorque: 200, torqueRpm: 2000, maxHp: 90, hpRpm: 3000,
    curve: [point(0, 0, 0), point(1000, 150, 20), point(2000, 200, 56), point(3000, 180, 90), point(4000, 120, 70)],
  };
  const scale = plotScale(report, 648, 244);
  assert.equal(peakOf(report.curve, (p) => p.torque)?.rpm, 2000);
  assert.equal(peakOf(report.curve, (p) => p.hp)?.rpm, 3000);
  assert.equal(plotX(scale, 0), 48);
  assert.equal(plotX(scale, 4000), 600);
  assert.equal(plotX(scale, 2000), 324);
  assert.equal(plotY(scale, 0, scale.maxTorque), 216);
  // The maximum sits at 1/1.1 of the height; negative values stay on the axis.
  assert.ok(Math.abs(plotY(scale, 200, scale.maxTorque) - (216 - 200 / 1.1)) < 1e-9);
  assert.equal(plotY(scale, -30, scale.maxTorque), 216);
});
