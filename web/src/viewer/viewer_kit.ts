// The Viewer with what showing the game's meshes needs around it: the core's
// format readers, the texture decoder and the SCX parse service on its
// worker. A page creates one kit and disposes it when it ends.
import type { CoreModule } from '../core/core_module';
import { FormatsCore } from './formats_core';
import { ScxParseService, type WorkerLike } from './scx_parse_service';
import { ScxPreview, type PreviewFiles, type ScxPreviewResult } from './scx_preview';
import { TextureDecoder } from './textures';
import { Viewer } from './viewer';

// The parser's worker script is bundled beside the page's script, next to the core module.
export function createScxWorker(): WorkerLike {
  return new Worker(new URL('./scx_worker.js', import.meta.url), { type: 'module', name: 'velk-scx-parser' });
}

export class ViewerKit {
  readonly formats: FormatsCore;
  readonly textures: TextureDecoder;
  readonly parser: ScxParseService;
  readonly preview: ScxPreview;

  // Throws "WebGL unavailable: {error}" when no renderer can be created.
  constructor(
    container: HTMLElement,
    core: CoreModule,
    readonly viewer: Viewer = new Viewer(container),
    createWorker: () => WorkerLike = createScxWorker,
  ) {
    this.formats = new FormatsCore(core);
    this.textures = new TextureDecoder(this.formats);
    this.parser = new ScxParseService({ createWorker, parseHere: (bytes) => this.formats.parseScx(bytes) });
    this.preview = new ScxPreview(this.viewer, this.parser, this.formats, this.textures);
  }

  // Shows one SCX file of the game folder; the summary line describes it.
  showScx(files: PreviewFiles, path: string): Promise<ScxPreviewResult> {
    return this.preview.show(files, path);
  }

  dispose(): void {
    this.parser.dispose();
    this.viewer.dispose();
  }
}
