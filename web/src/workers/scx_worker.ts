// The SCX parser's worker: its own instance of the core, loaded from beside
// this script; answers each request with the mesh package or the message of
// the failure. A core that cannot start is reported once as fatal, and the
// page then parses on its own thread.
import { CoreModule } from '../core/core_module';
import { FormatsCore } from '../viewer/formats_core';
import type { ScxAnswer, ScxRequest } from '../viewer/scx_parse_service';

interface WorkerScope {
  location: { href: string };
  onmessage: ((event: MessageEvent<ScxRequest>) => void) | null;
  postMessage(message: ScxAnswer, transfer?: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;
const formats = CoreModule.load(new URL('velk-core.wasm', scope.location.href), { report: () => {}, output: () => {} }).then(
  (core) => new FormatsCore(core),
);
formats.catch((error: unknown) => scope.postMessage({ fatal: error instanceof Error ? error.message : String(error) }));

scope.onmessage = (event) => {
  const { id, bytes } = event.data;
  formats.then(
    (core) => {
      let answer: ArrayBuffer;
      try {
        answer = core.parseScxPackage(new Uint8Array(bytes));
      } catch (error) {
        scope.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
        return;
      }
      scope.postMessage({ id, package: answer }, [answer]);
    },
    () => {},
  );
};
