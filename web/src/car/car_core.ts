// The binding of the core's car exports (engine/abi/car_exports.h): the
// stock car of a car resource as the core assembles it, and its engine's
// dyno curve. A call that waits for files is answered here: packs through
// the game file source (which reads each pack once), every other file
// (the parts' CFG texts) handed to the core's car files, then asked again.
import { CoreError, HandOver, type CoreArgument, type CoreCalls } from '../core/core_calls';

export interface CarSlot {
  id: number;
  type?: number;
  installed?: number;
  parent?: number;
}

export interface CarPart {
  part: number;
  alias: string;
  pack: string;
  id: number;
  cfg: string;
  condition: number;
  parentSlot?: number;
  ownSlot?: number;
  model?: string;
  textures?: string[];
  // The part's world matrix, row-major (translation in the last column), metres.
  matrix: number[];
  slots: CarSlot[];
  children: CarPart[];
}

export interface CarAssembly {
  partCount: number;
  root: CarPart;
  warnings: string[];
}

export interface DynoPoint {
  rpm: number;
  torque: number;
  watts: number;
  hp: number;
}

export interface DynoReport {
  part: string;
  class: string;
  rpmStep: number;
  maximumRpm: number;
  maxTorque: number;
  torqueRpm: number;
  maxHp: number;
  hpRpm: number;
  curve: DynoPoint[];
  nitroCurve?: DynoPoint[];
}

// What the binding needs of a game file source.
export interface CarFiles {
  readonly coreHandle: number;
  read(path: string): Promise<Uint8Array>;
  // Completes a pack lookup: the pack is read and handed to the core once.
  pack(path: string): Promise<unknown>;
}

// Past this many rounds of reading, a call is taken to be stuck.
const MAX_ROUNDS = 64;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The tree's parts, depth first from the root.
export function partsOf(assembly: CarAssembly): CarPart[] {
  const parts: CarPart[] = [];
  const visit = (part: CarPart) => {
    parts.push(part);
    for (const child of part.children) visit(child);
  };
  visit(assembly.root);
  return parts;
}

export class CarCore {
  constructor(private readonly calls: CoreCalls) {}

  assemble(files: CarFiles, pack: string, id: number): Promise<CarAssembly> {
    return this.complete<CarAssembly>(files, 'velk_car_assemble', files.coreHandle, pack, id);
  }

  // The dyno of the resource's engine: an engine part, or a car whose stock
  // assembly holds one.
  dyno(files: CarFiles, pack: string, id: number): Promise<DynoReport> {
    return this.complete<DynoReport>(files, 'velk_car_dyno', files.coreHandle, pack, id);
  }

  private async complete<T>(files: CarFiles, name: string, ...args: CoreArgument[]): Promise<T> {
    for (let round = 0; round < MAX_ROUNDS; round++) {
      const answer = this.calls.call(name, ...args);
      if (answer.status === 'ok') return JSON.parse(new TextDecoder().decode(answer.bytes)) as T;
      if (answer.status === 'none') throw new CoreError(`${name} answered no value`);
      await Promise.all(answer.files.map((path) => this.provide(files, path)));
    }
    throw new CoreError(`${name} kept waiting for files`);
  }

  private async provide(files: CarFiles, path: string): Promise<void> {
    if (path.endsWith('.rpk')) {
      // A pack that fails to read fails its lookup; the next ask answers that failure.
      await files.pack(path).catch(() => undefined);
      return;
    }
    let bytes: Uint8Array;
    try {
      bytes = await files.read(path);
    } catch (error) {
      this.calls.call('velk_car_fail_file', files.coreHandle, path, messageOf(error));
      return;
    }
    this.calls.call('velk_car_provide_file', files.coreHandle, path, new HandOver(bytes));
  }
}
