import assert from 'node:assert/strict';
import { test } from 'node:test';
import { WasiExit, WasiShim } from './wasi_shim';

// Builds one iovec list in a fresh memory and returns its address.
function writeIovecs(memory: WebAssembly.Memory, parts: string[]): number {
  const view = new DataView(memory.buffer);
  const bytes = new Uint8Array(memory.buffer);
  let data = 1024;
  parts.forEach((part, i) => {
    const encoded = new TextEncoder().encode(part);
    bytes.set(encoded, data);
    view.setUint32(i * 8, data, true);
    view.setUint32(i * 8 + 4, encoded.length, true);
    data += encoded.length;
  });
  return 0;
}

test('fd_write joins iovecs into whole lines per stream and counts the bytes', () => {
  const lines: string[] = [];
  const shim = new WasiShim((stream, line) => lines.push(`${stream}:${line}`));
  const memory = new WebAssembly.Memory({ initial: 1 });
  shim.attach(memory);
  const fdWrite = shim.imports().fd_write as (fd: number, iovs: number, count: number, written: number) => number;

  assert.equal(fdWrite(1, writeIovecs(memory, ['hel', 'lo\nwor']), 2, 512), 0);
  assert.equal(new DataView(memory.buffer).getUint32(512, true), 9);
  assert.deepEqual(lines, ['stdout:hello']);
  fdWrite(2, writeIovecs(memory, ['oops\n']), 1, 512);
  fdWrite(1, writeIovecs(memory, ['ld\n']), 1, 512);
  assert.deepEqual(lines, ['stdout:hello', 'stderr:oops', 'stdout:world']);
  assert.equal(fdWrite(3, writeIovecs(memory, ['x']), 1, 512), 8);
});

test('proc_exit ends the call with the exit code', () => {
  const shim = new WasiShim(() => {});
  const procExit = shim.imports().proc_exit as (code: number) => never;
  assert.throws(() => procExit(3), (error: unknown) => error instanceof WasiExit && error.code === 3);
});
