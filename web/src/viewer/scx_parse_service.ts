// SCX parsing off the page's thread: one module worker with its own core
// instance, created on first use. Requests carry an id and a copy of the
// bytes (transferred); answers carry the id and the mesh package (transferred
// back) or the error's message. When the worker cannot start or fails, every
// pending and later request is parsed on the calling thread instead.
import { unpackScx, type ScxModel } from './formats_core';

// What the service needs of a worker (Worker satisfies it).
export interface WorkerLike {
  postMessage(message: unknown, transfer: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  onmessageerror: ((event: MessageEvent) => void) | null;
}

// Messages between the service and the worker.
export interface ScxRequest {
  id: number;
  bytes: ArrayBuffer;
}
export type ScxAnswer = { id: number; package: ArrayBuffer } | { id: number; error: string } | { fatal: string };

export interface ScxParseServiceOptions {
  // Creates the worker; may throw.
  createWorker: () => WorkerLike;
  // Parses on the calling thread with the page's own core.
  parseHere: (bytes: Uint8Array) => ScxModel;
}

interface Pending {
  bytes: Uint8Array;
  resolve: (model: ScxModel) => void;
  reject: (error: Error) => void;
}

export const SCX_PARSER_DISPOSED = 'SCX parser disposed';

export class ScxParseService {
  private worker: WorkerLike | null = null;
  private available = true;
  private disposed = false;
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();

  constructor(private readonly options: ScxParseServiceOptions) {}

  // Whether requests still go to the worker.
  get usesWorker(): boolean {
    return this.available && !this.disposed;
  }

  parse(bytes: Uint8Array): Promise<ScxModel> {
    if (this.disposed) return Promise.reject(new Error(SCX_PARSER_DISPOSED));
    const worker = this.available ? this.ensureWorker() : null;
    if (!worker) return this.parseHere(bytes);
    const id = this.nextId++;
    return new Promise<ScxModel>((resolve, reject) => {
      this.pending.set(id, { bytes, resolve, reject });
      const copy = bytes.slice();
      const request: ScxRequest = { id, bytes: copy.buffer };
      try {
        worker.postMessage(request, [copy.buffer]);
      } catch {
        this.fallBack();
      }
    });
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.worker?.terminate();
    this.worker = null;
    const pending = [...this.pending.values()];
    this.pending.clear();
    for (const request of pending) request.reject(new Error(SCX_PARSER_DISPOSED));
  }

  private ensureWorker(): WorkerLike | null {
    if (this.worker) return this.worker;
    let worker: WorkerLike;
    try {
      worker = this.options.createWorker();
    } catch {
      this.available = false;
      return null;
    }
    worker.onmessage = (event) => this.answer(event.data);
    worker.onerror = (event) => {
      event.preventDefault?.();
      this.fallBack();
    };
    worker.onmessageerror = () => this.fallBack();
    this.worker = worker;
    return worker;
  }

  private answer(data: unknown): void {
    if (this.disposed) return;
    const message = data as Partial<{ id: number; package: ArrayBuffer; error: string; fatal: string }> | null;
    const request = typeof message?.id === 'number' ? this.pending.get(message.id) : undefined;
    if (!message || message.fatal !== undefined || !request) {
      this.fallBack();
      return;
    }
    this.pending.delete(message.id!);
    if (typeof message.error === 'string') {
      request.reject(new Error(message.error));
    } else if (message.package instanceof ArrayBuffer) {
      try {
        request.resolve(unpackScx(message.package));
      } catch (error) {
        request.reject(error instanceof Error ? error : new Error(String(error)));
      }
    } else {
      this.pending.set(message.id!, request);
      this.fallBack();
    }
  }

  // The worker is gone for good: everything pending and everything later
  // parses on the calling thread.
  private fallBack(): void {
    this.available = false;
    this.worker?.terminate();
    this.worker = null;
    const pending = [...this.pending.values()];
    this.pending.clear();
    for (const request of pending) this.parseHere(request.bytes).then(request.resolve, request.reject);
  }

  private parseHere(bytes: Uint8Array): Promise<ScxModel> {
    try {
      return Promise.resolve(this.options.parseHere(bytes));
    } catch (error) {
      return Promise.reject(error instanceof Error ? error : new Error(String(error)));
    }
  }
}
