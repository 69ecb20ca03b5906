// The few wasi_snapshot_preview1 functions the core module imports. The core
// has no files, arguments or environment in the web view; standard output and
// error lines go to the given sink, time comes from the monotonic clock.

const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_INVAL = 28;
const ERRNO_NOSYS = 52;

export class WasiExit extends Error {
  constructor(readonly code: number) {
    super(`core module exited with code ${code}`);
  }
}

export type WasiOutput = (stream: 'stdout' | 'stderr', line: string) => void;

export class WasiShim {
  private memory: WebAssembly.Memory | null = null;
  private readonly pending = { stdout: '', stderr: '' };
  private readonly decoder = new TextDecoder();

  constructor(private readonly output: WasiOutput) {}

  attach(memory: WebAssembly.Memory): void {
    this.memory = memory;
  }

  imports(): WebAssembly.ModuleImports {
    return {
      fd_write: (fd: number, iovs: number, iovsLength: number, written: number) => this.fdWrite(fd, iovs, iovsLength, written),
      fd_seek: () => ERRNO_NOSYS,
      fd_close: () => ERRNO_SUCCESS,
      fd_fdstat_get: () => ERRNO_BADF,
      environ_sizes_get: (count: number, size: number) => this.writeZeroPair(count, size),
      environ_get: () => ERRNO_SUCCESS,
      args_sizes_get: (count: number, size: number) => this.writeZeroPair(count, size),
      args_get: () => ERRNO_SUCCESS,
      clock_time_get: (clockId: number, _precision: bigint, time: number) => this.clockTimeGet(clockId, time),
      random_get: (buffer: number, length: number) => this.randomGet(buffer, length),
      proc_exit: (code: number) => {
        throw new WasiExit(code);
      },
    };
  }

  private view(): DataView {
    if (!this.memory) throw new Error('core memory is not attached');
    return new DataView(this.memory.buffer);
  }

  private fdWrite(fd: number, iovs: number, iovsLength: number, written: number): number {
    if (fd !== 1 && fd !== 2) return ERRNO_BADF;
    const view = this.view();
    let total = 0;
    let text = '';
    for (let i = 0; i < iovsLength; i++) {
      const pointer = view.getUint32(iovs + i * 8, true);
      const length = view.getUint32(iovs + i * 8 + 4, true);
      text += this.decoder.decode(new Uint8Array(view.buffer, pointer, length));
      total += length;
    }
    this.emit(fd === 1 ? 'stdout' : 'stderr', text);
    view.setUint32(written, total, true);
    return ERRNO_SUCCESS;
  }

  private emit(stream: 'stdout' | 'stderr', text: string): void {
    const lines = (this.pending[stream] + text).split('\n');
    this.pending[stream] = lines.pop() ?? '';
    for (const line of lines) this.output(stream, line);
  }

  private writeZeroPair(first: number, second: number): number {
    const view = this.view();
    view.setUint32(first, 0, true);
    view.setUint32(second, 0, true);
    return ERRNO_SUCCESS;
  }

  private clockTimeGet(clockId: number, time: number): number {
    // 0 is the real-time clock, 1 the monotonic clock; both in nanoseconds.
    let milliseconds: number;
    if (clockId === 0) milliseconds = Date.now();
    else if (clockId === 1) milliseconds = performance.now();
    else return ERRNO_INVAL;
    this.view().setBigUint64(time, BigInt(Math.round(milliseconds * 1e6)), true);
    return ERRNO_SUCCESS;
  }

  private randomGet(buffer: number, length: number): number {
    const bytes = new Uint8Array(this.view().buffer as ArrayBuffer, buffer, length);
    // getRandomValues fills at most 65536 bytes per call.
    for (let at = 0; at < length; at += 65536) crypto.getRandomValues(bytes.subarray(at, Math.min(length, at + 65536)));
    return ERRNO_SUCCESS;
  }
}
