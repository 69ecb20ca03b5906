// The one way the shell calls the core's velk_* exports (the convention of
// engine/abi/answer.h): arguments are copied into core memory for the call,
// the status decides what the answer is, and the answer is copied out of the
// one result buffer before anything else runs. A failure becomes a
// CoreError with the core's message; a call that waits for files answers
// them as a typed value. Any call may grow the module's memory, which
// detaches every view of it, so views are made afresh after each step that
// may allocate and never kept.

// A failure the core reported, carrying its message text as it stands.
export class CoreError extends Error {}

const STATUS_OK = 0;
const STATUS_FAILED = 1;
const STATUS_PENDING = 2;
const STATUS_NONE = 3;

// Bytes the core takes over: written into a block from velk_alloc that the
// export owns from the call on. Until the call is made the block is ours, so
// it is freed on every path that does not reach the call.
export class HandOver {
  constructor(readonly bytes: Uint8Array) {}
}

// Numbers pass as they are; text (as UTF-8) and bytes pass as a (pointer,
// length) pair.
export type CoreArgument = number | string | Uint8Array | HandOver;

// What a call answers besides failing: a value, nothing (no such file, no
// change waiting), or the files (normalised game paths) it waits for.
export type CoreAnswer =
  | { status: 'ok'; bytes: Uint8Array<ArrayBuffer> }
  | { status: 'none' }
  | { status: 'pending'; files: string[] };

// What a lookup that may need files answers: its value, or every file it
// waits for and could name.
export type Lookup<T> = { value: T } | { awaitedFiles: string[] };

export interface CallableExports {
  memory: WebAssembly.Memory;
  velk_alloc(size: number): number;
  velk_free(pointer: number): void;
  velk_result_data(): number;
  velk_result_size(): number;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

interface Block {
  pointer: number;
  bytes: Uint8Array;
  handedOver: boolean;
}

export class CoreCalls {
  constructor(private readonly exports: CallableExports) {}

  // The size of the module's memory, which only grows (diagnostics).
  get memoryBytes(): number {
    return this.exports.memory.buffer.byteLength;
  }

  // Runs one export; a failure throws its message.
  call(name: string, ...args: CoreArgument[]): CoreAnswer {
    const run = this.exportNamed(name);
    // 1. Text becomes bytes before any block is allocated: a conversion that
    //    throws leaves nothing behind.
    const prepared = args.map((arg) =>
      typeof arg === 'number' || arg instanceof Uint8Array || arg instanceof HandOver ? arg : encoder.encode(arg),
    );
    const blocks: Block[] = [];
    let called = false;
    try {
      // 2. Every block first, then the copies through one fresh view, since
      //    each allocation may grow the memory.
      const values = prepared.map((arg) => {
        if (typeof arg === 'number') return [arg];
        const bytes = arg instanceof HandOver ? arg.bytes : arg;
        const pointer = this.exports.velk_alloc(bytes.length);
        if (pointer === 0) throw new CoreError('core memory exhausted');
        blocks.push({ pointer, bytes, handedOver: arg instanceof HandOver });
        return [pointer, bytes.length];
      });
      const memory = new Uint8Array(this.exports.memory.buffer);
      for (const block of blocks) memory.set(block.bytes, block.pointer);
      // 3. The call; from here on, handed-over blocks belong to the core.
      called = true;
      const status = run(...values.flat());
      return this.answer(status, name);
    } finally {
      for (const block of blocks) if (!block.handedOver || !called) this.exports.velk_free(block.pointer);
    }
  }

  // A call that must answer a value.
  bytes(name: string, ...args: CoreArgument[]): Uint8Array<ArrayBuffer> {
    const answer = this.call(name, ...args);
    if (answer.status !== 'ok') throw new CoreError(`${name} answered no value`);
    return answer.bytes;
  }

  text(name: string, ...args: CoreArgument[]): string {
    return decoder.decode(this.bytes(name, ...args));
  }

  json<T>(name: string, ...args: CoreArgument[]): T {
    return JSON.parse(this.text(name, ...args)) as T;
  }

  // A call whose value may be absent: null for nothing.
  optionalBytes(name: string, ...args: CoreArgument[]): Uint8Array<ArrayBuffer> | null {
    const answer = this.call(name, ...args);
    if (answer.status === 'pending') throw new CoreError(`${name} cannot wait for files`);
    return answer.status === 'ok' ? answer.bytes : null;
  }

  // A lookup that may wait for files: its JSON value, or the files.
  lookup<T>(name: string, ...args: CoreArgument[]): Lookup<T> {
    const answer = this.call(name, ...args);
    if (answer.status === 'pending') return { awaitedFiles: answer.files };
    if (answer.status === 'none') throw new CoreError(`${name} answered no value`);
    return { value: JSON.parse(decoder.decode(answer.bytes)) as T };
  }

  private answer(status: number, name: string): CoreAnswer {
    // A fresh view: the call may have grown the memory.
    const e = this.exports;
    const size = e.velk_result_size();
    const bytes = new Uint8Array(size);
    bytes.set(new Uint8Array(e.memory.buffer, e.velk_result_data(), size));
    switch (status) {
      case STATUS_OK: return { status: 'ok', bytes };
      case STATUS_NONE: return { status: 'none' };
      case STATUS_PENDING: return { status: 'pending', files: JSON.parse(decoder.decode(bytes)) as string[] };
      case STATUS_FAILED: throw new CoreError(decoder.decode(bytes));
      default: throw new CoreError(`${name} answered an unknown status ${status}`);
    }
  }

  private exportNamed(name: string): (...values: number[]) => number {
    const run = (this.exports as unknown as Record<string, unknown>)[name];
    if (typeof run !== 'function') throw new CoreError(`core export ${name} missing`);
    return run as (...values: number[]) => number;
  }
}
