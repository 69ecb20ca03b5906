// Replays one drive log natively (velk-tool drive) and in the WebAssembly
// build under Node's WASI, and fails unless both print the same report
// (the state digest and the diagnostics), bit for bit.
//   node compare.mjs VELK_TOOL DRIVE_WASM LOG [HZ]
import { execFileSync } from 'node:child_process';
import { readFile, mkdtemp, rm } from 'node:fs/promises';
import { openSync, closeSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { WASI } from 'node:wasi';

const [tool, wasmPath, log, hz = '120'] = process.argv.slice(2);
const native = execFileSync(tool, ['drive', '--input', log, '--hz', hz], { encoding: 'utf8' }).trim();

const dir = await mkdtemp(path.join(tmpdir(), 'velk-drive-'));
const outPath = path.join(dir, 'out.txt');
const out = openSync(outPath, 'w');
const wasi = new WASI({
  version: 'preview1',
  args: ['velk-drive', '/logs/' + path.basename(log), hz],
  preopens: { '/logs': path.dirname(path.resolve(log)) },
  stdout: out,
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(wasmPath));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
const status = wasi.start(instance);
closeSync(out);
const wasm = readFileSync(outPath, 'utf8').trim();
await rm(dir, { recursive: true });

console.log('native: ' + native);
console.log('wasm:   ' + wasm);
const report = JSON.parse(native);
if (status !== 0 || native !== wasm) {
  console.log('0 passed, 1 failed');
  process.exit(1);
}
// A replay that never moved the car would agree trivially.
if (report.ticks < 2000 || Math.hypot(report.position[0], report.position[2]) < 50) {
  console.log('the replay did not drive: ' + native);
  console.log('0 passed, 1 failed');
  process.exit(1);
}
console.log('1 passed, 0 failed');
