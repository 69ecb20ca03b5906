// Runs the wasm32-wasi build of the decompiler benchmark under Node's WASI.
//   node run.mjs velk-bench-tufa-decompile.wasm [ROUNDS]
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';

const [path, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: ['velk-bench-tufa-decompile', ...args], returnOnExit: true });
const module = await WebAssembly.compile(await readFile(path));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
