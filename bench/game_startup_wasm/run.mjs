// The demo game's start-up in the core's WebAssembly module, as the page runs
// it (velk_game_start, then the files it asks for, then ticks) but under
// Node, timed with the Performance API from velk_game_start until the batch
// that reports "Init.java completed"; the same start-up natively through
// `velk-tool run` is timed beside it, round by round.
//   node bench/game_startup_wasm/run.mjs --core velk-core.wasm --game DIR --tool velk-tool [--rounds N]
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { parseArgs } from 'node:util';
import { WASI } from 'node:wasi';

const { values: args } = parseArgs({
  options: { core: { type: 'string' }, game: { type: 'string' }, tool: { type: 'string' }, rounds: { type: 'string' } },
});
if (!args.core || !args.game || !args.tool) {
  console.error('usage: node run.mjs --core velk-core.wasm --game DIR --tool velk-tool [--rounds N]');
  process.exit(2);
}
const rounds = Number(args.rounds ?? 15);
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function listFolder(root) {
  const files = [];
  const walk = (folder) => {
    for (const name of readdirSync(folder).sort()) {
      const path = join(folder, name);
      const stat = statSync(path);
      if (stat.isDirectory()) walk(path);
      else files.push({ path: relative(root, path).split('\\').join('/'), size: stat.size });
    }
  };
  walk(root);
  return files;
}

// The catalogue's transfer form: u32 count, then per record u32 length, UTF-8 path, u64 size.
function encodeCatalogue(files) {
  const parts = files.map((file) => encoder.encode(file.path));
  const bytes = new Uint8Array(4 + parts.reduce((sum, part) => sum + 12 + part.length, 0));
  const view = new DataView(bytes.buffer);
  view.setUint32(0, files.length, true);
  let at = 4;
  files.forEach((file, i) => {
    view.setUint32(at, parts[i].length, true);
    bytes.set(parts[i], at + 4);
    at += 4 + parts[i].length;
    view.setBigUint64(at, BigInt(file.size), true);
    at += 8;
  });
  return bytes;
}

const module = await WebAssembly.compile(readFileSync(args.core));
const files = listFolder(args.game);
const catalogue = encodeCatalogue(files);

// One start-up in a fresh instance: milliseconds until "Init.java completed".
async function wasmStartup() {
  const wasi = new WASI({ version: 'preview1', returnOnExit: true });
  const instance = await WebAssembly.instantiate(module, {
    wasi_snapshot_preview1: wasi.getImportObject().wasi_snapshot_preview1,
    velk: { report: () => {}, measure_text: () => -1 },
  });
  const e = instance.exports;
  wasi.initialize(instance);
  const call = (name, ...values) => {
    const blocks = [];
    const flat = values.flatMap((value) => {
      if (typeof value === 'number') return [value];
      const bytes = typeof value === 'string' ? encoder.encode(value) : value;
      const pointer = e.velk_alloc(bytes.length);
      new Uint8Array(e.memory.buffer).set(bytes, pointer);
      blocks.push({ pointer, handedOver: value.handOver === true });
      return [pointer, bytes.length];
    });
    const status = e[name](...flat);
    const answer = decoder.decode(new Uint8Array(e.memory.buffer, e.velk_result_data(), e.velk_result_size()));
    for (const block of blocks) if (!block.handedOver) e.velk_free(block.pointer);
    if (status !== 0) throw new Error(`${name}: ${answer}`);
    return answer;
  };
  const start = performance.now();
  const source = Number(call('velk_data_source_create', catalogue));
  const fs = Number(call('velk_vfs_create'));
  let batch = JSON.parse(call('velk_game_start', source, fs, 0));
  for (let now = 0; ; now += 10) {
    if (batch.console.some((line) => line.message === 'Init.java completed')) break;
    if (batch.state === 'failed' || now > 10_000) throw new Error(`start-up ended ${batch.state}`);
    let pending = batch.files;
    while (pending.length > 0) {
      const next = [];
      for (const path of pending) {
        const bytes = Object.assign(readFileSync(join(args.game, path)), { handOver: true });
        batch = JSON.parse(call('velk_game_provide_file', path, bytes));
        next.push(...batch.files);
        if (batch.console.some((line) => line.message === 'Init.java completed')) break;
      }
      pending = batch.console.some((line) => line.message === 'Init.java completed') ? [] : next;
    }
    if (batch.console.some((line) => line.message === 'Init.java completed')) break;
    batch = JSON.parse(call('velk_game_tick', now));
  }
  return performance.now() - start;
}

function nativeStartup() {
  const start = performance.now();
  const run = spawnSync(args.tool, ['run', '--game', args.game, '--until-text', 'Init.java completed']);
  if (run.status !== 0) throw new Error(`velk-tool run failed: ${run.stderr}`);
  return performance.now() - start;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
await wasmStartup();
nativeStartup();
const wasm = [];
const native = [];
for (let i = 0; i < rounds; i++) {
  wasm.push(await wasmStartup());
  native.push(nativeStartup());
}
console.log(`Demo game start-up until "Init.java completed", ${rounds} rounds, medians (min):`);
console.log(`  WebAssembly core under Node (in process): ${median(wasm).toFixed(2)} ms (${Math.min(...wasm).toFixed(2)})`);
console.log(`  velk-tool run (whole native process):     ${median(native).toFixed(2)} ms (${Math.min(...native).toFixed(2)})`);
