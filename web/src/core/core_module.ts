// The typed binding of the engine core: instantiates the WebAssembly module
// with the WASI shim and the "velk" import module. Every velk_* export is
// called through its CoreCalls (core_calls.ts); the bindings of the core's
// rooms live beside the shell code using them (web/src/data/…).
import { CoreCalls, CoreError, type CallableExports } from './core_calls';
import { canvasTextMeasure, type TextMeasure } from './text_measure';
import { WasiShim, type WasiOutput } from './wasi_shim';

export { CoreError };

export type ReportLevel = 'info' | 'error' | 'native';
export type ReportSink = (level: ReportLevel, message: string) => void;

const REPORT_LEVELS: readonly ReportLevel[] = ['info', 'error', 'native'];

interface CoreExports extends CallableExports {
  _initialize(): void;
}

export interface CoreOptions {
  report?: ReportSink;
  output?: WasiOutput;
  // Text widths for the OSD; a canvas where the realm has one.
  measureText?: TextMeasure;
}

export class CoreModule {
  readonly calls: CoreCalls;

  private constructor(exports: CoreExports) {
    this.calls = new CoreCalls(exports);
  }

  // Instantiates the core from its URL (streaming where the server allows it)
  // or from its bytes.
  static async load(source: string | URL | BufferSource, options: CoreOptions = {}): Promise<CoreModule> {
    const report = options.report ?? ((level, message) => console.log(`[${level}] ${message}`));
    const wasi = new WasiShim(options.output ?? ((stream, line) => console.log(`core ${stream}: ${line}`)));
    const measureText = options.measureText ?? canvasTextMeasure();
    let memory: WebAssembly.Memory | null = null;
    const readText = (pointer: number, size: number): string => {
      if (!memory) return '';
      return new TextDecoder().decode(new Uint8Array(memory.buffer, pointer, size));
    };
    const imports: WebAssembly.Imports = {
      wasi_snapshot_preview1: wasi.imports(),
      velk: {
        report: (level: number, pointer: number, size: number) => report(REPORT_LEVELS[level] ?? 'info', readText(pointer, size)),
        measure_text: (pointer: number, size: number, fontPx: number) => measureText(readText(pointer, size), fontPx),
      },
    };
    const instance = await instantiate(source, imports);
    const exports = instance.exports as unknown as CoreExports;
    memory = exports.memory;
    wasi.attach(exports.memory);
    exports._initialize();
    const core = new CoreModule(exports);
    core.calls.call('velk_start');
    return core;
  }

  version(): string {
    return this.calls.text('velk_version');
  }

  decodeWindows1252(bytes: Uint8Array): string {
    return this.calls.text('velk_decode_windows1252', bytes);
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
