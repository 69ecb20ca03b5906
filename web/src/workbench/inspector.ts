// What the workbench shows for a selected catalogue file: a pack's listing,
// a saved file's container, or the text of anything else.
import type { DataCore, RpakInfo, SdatInfo } from '../data/data_core';

const ENTRY_LIMIT = 400;

function hex(value: number, digits: number): string {
  return (value >>> 0).toString(16).padStart(digits, '0');
}

export function describePack(pack: RpakInfo): string {
  const lines = [`RPAK 0x${pack.version.toString(16)} · ${pack.entries.length} entries · ${pack.dependencies.length} dependencies`];
  for (const dependency of pack.dependencies) lines.push(`${hex(dependency.id >>> 16, 4)} → ${dependency.path}`);
  for (const warning of pack.warnings) lines.push(`warning: ${warning}`);
  lines.push('');
  for (const entry of pack.entries.slice(0, ENTRY_LIMIT)) {
    lines.push(`0x${hex(entry.typeId, 8)}  ${entry.alias}  · type ${entry.type} · ${entry.size} B`);
    if (entry.size === 0) lines.push('    Empty payload');
    else if (!entry.properties) lines.push('    Binary payload: no decoder for this type yet.');
    else for (const property of entry.properties) lines.push(`    ${property.key} = ${property.value}`);
  }
  if (pack.entries.length > ENTRY_LIMIT) lines.push(`… ${pack.entries.length - ENTRY_LIMIT} more entries`);
  return lines.join('\n');
}

export function describeSavedFile(info: SdatInfo): string {
  const lines = [`SDAT type ${info.type} · flags 0x${info.flags.toString(16)} · ${info.payloadSize} bytes of payload`];
  const vehicle = info.vehicle;
  if (vehicle) {
    lines.push(`Vehicle save v${vehicle.version} · ${vehicle.name ?? '(no name)'}`);
    const chassis = typeof vehicle.chassisResource === 'string' ? vehicle.chassisResource
      : `${vehicle.chassisResource.pack}:0x${vehicle.chassisResource.id.toString(16)}`;
    lines.push(`chassis 0x${hex(vehicle.chassis, 8)} → ${chassis}`);
    lines.push(`part version ${vehicle.partVersion} · texture ${vehicle.textureId} · mesh ${vehicle.meshId} · wear ${vehicle.wear} · tear ${vehicle.tear}`);
    if (vehicle.adjustedPosition !== null) lines.push(`adjusted position ${vehicle.adjustedPosition}`);
    if (vehicle.adjustedRotation !== null) lines.push(`adjusted rotation ${vehicle.adjustedRotation}`);
  }
  for (const pack of info.remountPacks) lines.push(`${pack.ordinal} → ${pack.path}`);
  const transientBytes = info.unsaved.reduce((sum, resource) => sum + resource.size, 0);
  lines.push(`${info.unsaved.length} transient resources · ${transientBytes} bytes of Java data`);
  lines.push(info.roundTrip ? 'In-memory decode → encode: all bytes match.' : 'WARNING: re-encoded bytes differ.');
  return lines.join('\n');
}

export function describeFile(data: DataCore, path: string, bytes: Uint8Array): string {
  const lower = path.toLowerCase();
  if (lower.endsWith('.rpk')) return describePack(data.parseRpak(bytes));
  const isSdat = bytes.length >= 4 && String.fromCharCode(...bytes.subarray(0, 4)) === 'SDAT';
  if (isSdat) return describeSavedFile(data.parseSdat(bytes));
  const preview = data.core.decodeWindows1252(bytes.subarray(0, 64 * 1024));
  return `${bytes.length} bytes · source text, read-only\n\n${preview}`;
}
