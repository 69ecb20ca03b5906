// Fixtures shared by the data tests: the core module and packs built from
// the RPAK byte layout.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { CoreModule } from '../core/core_module';
import { DataCore } from './data_core';

export async function loadDataCore(): Promise<DataCore> {
  const path = process.env.VELK_CORE_WASM;
  assert.ok(path, 'VELK_CORE_WASM must name the built core module');
  return new DataCore(await CoreModule.load(new Uint8Array(readFileSync(path)), { report: () => {} }));
}

export interface FixtureEntry {
  id: number;
  type: number;
  alias?: string;
  text?: string;
}

// An RPAK pack: header, dependencies, TOC, then the payloads in entry order.
export function rpak(entries: FixtureEntry[], dependencies: { id: number; path: string }[] = []): Uint8Array {
  const encoder = new TextEncoder();
  const payloads = entries.map((entry) => encoder.encode(entry.text ?? ''));
  const aliases = entries.map((entry) => encoder.encode(entry.alias ?? ''));
  const tocSize = aliases.reduce((sum, alias) => sum + 23 + alias.length, 0);
  const headerSize = 32 + 64 * dependencies.length;
  const total = headerSize + tocSize + payloads.reduce((sum, payload) => sum + payload.length, 0);
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  out.set(encoder.encode('RPAK'), 0);
  view.setUint32(4, 0x200, true);
  view.setUint32(8, dependencies.length, true);
  dependencies.forEach((dependency, i) => {
    view.setUint32(16 + 64 * i, dependency.id, true);
    out.set(encoder.encode(dependency.path), 20 + 64 * i);
  });
  view.setUint32(headerSize - 16, tocSize, true);
  view.setUint32(headerSize - 12, entries.length, true);
  let at = headerSize;
  let payloadAt = headerSize + tocSize;
  entries.forEach((entry, i) => {
    view.setUint32(at + 4, entry.id, true);
    out[at + 8] = entry.type;
    view.setUint32(at + 14, payloads[i].length ? payloadAt : 0, true);
    view.setUint32(at + 18, payloads[i].length, true);
    out[at + 22] = aliases[i].length;
    out.set(aliases[i], at + 23);
    out.set(payloads[i], payloadAt);
    at += 23 + aliases[i].length;
    payloadAt += payloads[i].length;
  });
  return out;
}
