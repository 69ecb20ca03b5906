// Builds the web shell into one folder that the host embeds: the pages, the
// bundled script modules, the style sheet, the logo and the core module.
//   node build.mjs --out DIR --core velk-core.wasm
import { spawnSync } from 'node:child_process';
import { cpSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import * as esbuild from 'esbuild';

const { values: args } = parseArgs({ options: { out: { type: 'string' }, core: { type: 'string' } } });
if (!args.out || !args.core) {
  console.error('usage: node build.mjs --out DIR --core velk-core.wasm');
  process.exit(2);
}

const typecheck = spawnSync(join('node_modules', '.bin', 'tsc'), ['--noEmit', '-p', '.'], { stdio: 'inherit' });
if (typecheck.status !== 0) process.exit(typecheck.status ?? 1);

rmSync(args.out, { recursive: true, force: true });
const assets = join(args.out, 'assets');
mkdirSync(assets, { recursive: true });

await esbuild.build({
  entryPoints: {
    workbench: 'src/workbench/main.ts',
    game: 'src/game/main.ts',
    scx_worker: 'src/workers/scx_worker.ts',
  },
  outdir: assets,
  bundle: true,
  format: 'esm',
  target: 'es2022',
  minify: true,
  sourcemap: 'linked',
  logLevel: 'warning',
});

for (const page of ['index.html', 'game.html', 'splash.html']) cpSync(page, join(args.out, page));
cpSync('styles/velk.css', join(assets, 'velk.css'));
cpSync('images/logo.png', join(assets, 'logo.png'));
cpSync(args.core, join(assets, 'velk-core.wasm'));
