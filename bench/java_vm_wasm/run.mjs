// Runs the wasm32-wasi build of the script machine benchmark under Node's WASI.
//   node run.mjs velk-bench-java-vm.wasm [ROUNDS]
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';

const [path, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: ['velk-bench-java-vm', ...args], returnOnExit: true });
const module = await WebAssembly.compile(await readFile(path));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
