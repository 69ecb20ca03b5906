// Entry of the workbench page: starts the core and shows what it answers.
import { CoreModule } from '../core/core_module';

const SAMPLE = Uint8Array.of(0x56, 0x45, 0x4c, 0x4b, 0x20, 0x80, 0x20, 0xe9, 0x20, 0x99);

async function main(): Promise<void> {
  const status = document.getElementById('core-status')!;
  try {
    const core = await CoreModule.load(new URL('assets/velk-core.wasm', document.baseURI));
    document.getElementById('core-version')!.textContent = core.version();
    document.getElementById('core-answer')!.textContent = core.decodeWindows1252(SAMPLE);
    status.textContent = 'Core ready';
    document.body.dataset.core = 'ready';
  } catch (error) {
    status.textContent = `Core unavailable: ${error instanceof Error ? error.message : String(error)}`;
    document.body.dataset.core = 'failed';
  }
}

void main();
