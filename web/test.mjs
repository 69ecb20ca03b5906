// Runs the shell's unit tests (src/**/*.test.ts): each is bundled with
// esbuild and run by node's test runner.
//   node test.mjs --out DIR [--core velk-core.wasm]
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import * as esbuild from 'esbuild';

const { values: args } = parseArgs({ options: { out: { type: 'string' }, core: { type: 'string' } } });
const out = args.out ?? join('..', 'build', 'web-tests');
const entryPoints = readdirSync('src', { recursive: true })
  .filter((file) => file.endsWith('.test.ts'))
  .map((file) => join('src', file));

await esbuild.build({
  entryPoints,
  outdir: out,
  outbase: 'src',
  bundle: true,
  platform: 'node',
  format: 'esm',
  target: 'node20',
  outExtension: { '.js': '.mjs' },
  logLevel: 'warning',
});

const files = entryPoints.map((entry) => join(out, entry.slice('src/'.length).replace(/\.ts$/, '.mjs')));
const env = { ...process.env };
if (args.core) env.VELK_CORE_WASM = args.core;
const run = spawnSync(process.execPath, ['--test', ...files], { stdio: 'inherit', env });
process.exit(run.status ?? 1);
