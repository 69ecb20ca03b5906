// The typed binding of the engine core: instantiates the WebAssembly module
// with the WASI shim and the "velk" import module, and wraps the velk_*
// exports. Memory growth detaches old views, so every access re-reads the
// module's buffer after a call.
import { WasiShim, type WasiOutput } from './wasi_shim';

export type ReportLevel = 'info' | 'error' | 'native';
export type ReportSink = (level: ReportLevel, message: string) => void;

const REPORT_LEVELS: readonly ReportLevel[] = ['info', 'error', 'native'];
const STATUS_OK = 0;

interface CoreExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  velk_version(): number;
  velk_start(): void;
  velk_alloc(size: number): number;
  velk_free(pointer: number): void;
  velk_result_data(): number;
  velk_result_size(): number;
  velk_decode_windows1252(pointer: number, size: number): number;
}

export interface CoreOptions {
  report?: ReportSink;
  output?: WasiOutput;
}

export class CoreError extends Error {}

export class CoreModule {
  private readonly decoder = new TextDecoder();

  private constructor(private readonly exports: CoreExports) {}

  // Instantiates the core from its URL (streaming where the server allows it)
  // or from its bytes.
  static async load(source: string | URL | BufferSource, options: CoreOptions = {}): Promise<CoreModule> {
    const report = options.report ?? ((level, message) => console.log(`[${level}] ${message}`));
    const wasi = new WasiShim(options.output ?? ((stream, line) => console.log(`core ${stream}: ${line}`)));
    let memory: WebAssembly.Memory | null = null;
    const readText = (pointer: number, size: number): string => {
      if (!memory) return '';
      return new TextDecoder().decode(new Uint8Array(memory.buffer, pointer, size));
    };
    const imports: WebAssembly.Imports = {
      wasi_snapshot_preview1: wasi.imports(),
      velk: {
        report: (level: number, pointer: number, size: number) => report(REPORT_LEVELS[level] ?? 'info', readText(pointer, size)),
      },
    };
    const instance = await instantiate(source, imports);
    const exports = instance.exports as unknown as CoreExports;
    memory = exports.memory;
    wasi.attach(exports.memory);
    exports._initialize();
    const core = new CoreModule(exports);
    exports.velk_start();
    return core;
  }

  // The module's exports and memory, for the bindings of the core's rooms
  // that live beside the shell code using them (web/src/data/…).
  rawExports(): WebAssembly.Exports {
    return this.exports as unknown as WebAssembly.Exports;
  }

  version(): string {
    return this.readCString(this.exports.velk_version());
  }

  decodeWindows1252(bytes: Uint8Array): string {
    return this.withBytes(bytes, (pointer, size) => this.resultText(this.exports.velk_decode_windows1252(pointer, size)));
  }

  // Copies bytes into core memory for the length of one call.
  private withBytes<T>(bytes: Uint8Array, call: (pointer: number, size: number) => T): T {
    const pointer = this.exports.velk_alloc(bytes.length);
    if (pointer === 0) throw new CoreError('core memory exhausted');
    try {
      new Uint8Array(this.exports.memory.buffer, pointer, bytes.length).set(bytes);
      return call(pointer, bytes.length);
    } finally {
      this.exports.velk_free(pointer);
    }
  }

  private resultText(status: number): string {
    const text = this.decoder.decode(
      new Uint8Array(this.exports.memory.buffer, this.exports.velk_result_data(), this.exports.velk_result_size()),
    );
    if (status !== STATUS_OK) throw new CoreError(text);
    return text;
  }

  private readCString(pointer: number): string {
    const memory = new Uint8Array(this.exports.memory.buffer);
    let end = pointer;
    while (end < memory.length && memory[end] !== 0) end++;
    return this.decoder.decode(memory.subarray(pointer, end));
  }
}

async function instantiate(source: string | URL | BufferSource, imports: WebAssembly.Imports): Promise<WebAssembly.Instance> {
  if (typeof source !== 'string' && !(source instanceof URL)) {
    return (await WebAssembly.instantiate(source, imports)).instance;
  }
  const response = await fetch(source);
  if (!response.ok) throw new CoreError(`core module unavailable: ${response.status} ${await response.text()}`);
  if (typeof WebAssembly.instantiateStreaming === 'function' && response.headers.get('Content-Type') === 'application/wasm') {
    return (await WebAssembly.instantiateStreaming(response, imports)).instance;
  }
  return (await WebAssembly.instantiate(await response.arrayBuffer(), imports)).instance;
}
