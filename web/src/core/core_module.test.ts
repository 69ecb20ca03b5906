import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { CoreModule, type ReportLevel } from './core_module';

function coreBytes(): Uint8Array<ArrayBuffer> {
  const path = process.env.VELK_CORE_WASM;
  assert.ok(path, 'VELK_CORE_WASM must name the built core module');
  return new Uint8Array(readFileSync(path));
}

test('the core module starts, reports ready and names its version', async () => {
  const reports: [ReportLevel, string][] = [];
  const core = await CoreModule.load(coreBytes(), { report: (level, message) => reports.push([level, message]) });
  assert.match(core.version(), /^\d+\.\d+\.\d+$/);
  assert.deepEqual(reports, [['info', `VELK core ${core.version()} ready`]]);
});

test('windows-1252 bytes decode in the core, including large inputs that grow its memory', async () => {
  const core = await CoreModule.load(coreBytes(), { report: () => {} });
  assert.equal(core.decodeWindows1252(Uint8Array.of(0x56, 0x45, 0x4c, 0x4b, 0x20, 0x80, 0x20, 0xe9)), 'VELK € é');
  assert.equal(core.decodeWindows1252(new Uint8Array(0)), '');

  const large = new Uint8Array(8 * 1024 * 1024).fill(0x9f);
  const decoded = core.decodeWindows1252(large);
  assert.equal(decoded.length, large.length);
  assert.equal(decoded[large.length - 1], 'Ÿ');
});
