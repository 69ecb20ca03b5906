// Runs the wasm32-wasi build of the map load benchmark under Node's WASI: a
// reactor module with the game folder preopened as /game.
//   node run.mjs velk-bench-map-load.wasm GAME_DIR [ROUNDS]
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';

const [path, game, rounds = '21'] = process.argv.slice(2);
const wasi = new WASI({
  version: 'preview1',
  args: ['velk-bench-map-load'],
  preopens: { '/game': game },
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(path));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
wasi.initialize(instance);
process.exitCode = instance.exports.velk_bench_map_load(Number(rounds));
