// Runs the wasm32-wasi build of the SCX parsing benchmark under Node's WASI:
// a reactor module, initialised and then asked to run the benchmark.
//   node run.mjs velk-bench-scx-parse.wasm [ROUNDS]
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';

const [path, rounds = '9'] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: ['velk-bench-scx-parse'], returnOnExit: true });
const module = await WebAssembly.compile(await readFile(path));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
wasi.initialize(instance);
process.exitCode = instance.exports.velk_bench_scx_parse(Number(rounds));
