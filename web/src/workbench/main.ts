// Entry of the workbench page: starts the core, settles the game folder
// (the host's catalogue, or a folder the user picks) and lists its files;
// selecting one shows what the core reads from it.
import { AudioCore } from '../audio/audio_calls';
import { MusicPanel } from '../audio/music_panel';
import { PageAudio } from '../audio/page_audio';
import { GameBoot, type BootedSource, type BootView } from '../boot/boot';
import { CoreModule } from '../core/core_module';
import { DataCore, type CatalogueRecord } from '../data/data_core';
import { openOverlayStore } from '../data/overlay_store';
import { VirtualFileSystem } from '../data/virtual_file_system';
import { previewFilesOf } from '../viewer/game_files';
import { PreviewSuperseded } from '../viewer/scx_preview';
import { ViewerKit } from '../viewer/viewer_kit';
import { browserAlphaComposer } from '../osd/alpha_compose';
import { openMainMenuPreview } from '../osd/menu_preview_action';
import { browserImageUrls } from '../osd/osd_images';
import { CarWorkbench } from '../car/car_workbench';
import { CatalogueView } from './catalogue_view';
import { describeFile } from './inspector';
import { MapPreviewAction } from '../world/map_preview_action';

const SAMPLE = Uint8Array.of(0x56, 0x45, 0x4c, 0x4b, 0x20, 0x80, 0x20, 0xe9, 0x20, 0x99);

function element<T extends HTMLElement = HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const bootView: BootView = {
  showConnection: (text) => (element('source-connection').textContent = text),
  showDetails: (text) => (element('source-details').textContent = text),
  showStatus: (text, kind) => {
    const status = element('source-status');
    status.textContent = text;
    status.dataset.kind = kind;
  },
};

// The page's hooks for the end-to-end tests and for inspecting by hand.
declare global {
  interface Window {
    velkWorkbench?: {
      data: DataCore;
      source: () => BootedSource | null;
      openFileSystem: () => Promise<VirtualFileSystem>;
      musicState: () => import('../audio/audio_commands').MusicState | null;
      audioPeak: () => number;
    };
  }
}

class Workbench {
  private booted: BootedSource | null = null;
  // The game folder's sound and its panel, shown when the folder has music.
  private audio: PageAudio | null = null;
  private musicPanel: MusicPanel | null = null;
  audioCore: AudioCore | null = null;
  private generation = 0;
  private readonly catalogue: CatalogueView;
  // Told of every new source and every selected file (the car view's "Create in world").
  car: CarWorkbench | null = null;

  constructor(
    private readonly data: DataCore,
    private readonly viewer: ViewerKit | null,
    private readonly mapPreview: MapPreviewAction | null = null,
  ) {
    this.catalogue = new CatalogueView(
      {
        filters: element('catalogue-filters'),
        counts: element('catalogue-counts'),
        found: element('catalogue-found'),
        list: element('catalogue-list'),
      },
      (path) => data.isVehicleSavePath(path),
      (record) => void this.inspect(record),
    );
  }

  setSource(booted: BootedSource): void {
    this.generation++;
    this.booted?.source.dispose();
    this.booted = booted;
    this.catalogue.show(booted.source.files);
    element('inspector').textContent = 'Select a file of the catalogue.';
    element('diagnostics').textContent = '';
    this.viewer?.viewer.clear();
    this.car?.reset();
    this.mapPreview?.setSource(booted.source);
    document.body.dataset.source = booted.isHost ? 'host' : 'folder';
    this.showMusic(booted);
  }

  musicState() {
    return this.audio?.musicState ?? null;
  }

  audioPeak(): number {
    return this.audio?.graph.peak() ?? 0;
  }

  private showMusic(booted: BootedSource): void {
    this.audio?.dispose();
    this.musicPanel?.root.remove();
    this.audio = null;
    this.musicPanel = null;
    const core = this.audioCore;
    if (!core || !booted.source.files.some((file) => file.path.toLowerCase().startsWith('music/'))) return;
    try {
      const audio = new PageAudio({ core, source: booted.source.coreHandle, read: (path) => booted.source.read(path), fromHost: booted.isHost });
      const panel = new MusicPanel(
        document,
        { control: (action) => core.musicControl(action), volume: (v) => core.musicVolume(v), gameLevel: (v) => core.gameLevel(v) },
        (answer) => audio.answer(answer),
      );
      audio.onMusicState((state) => panel.show(state));
      document.querySelector('main.panel')?.append(panel.root);
      this.audio = audio;
      this.musicPanel = panel;
    } catch (error) {
      element('diagnostics').textContent = `Audio unavailable: ${messageOf(error)}`;
    }
  }

  source(): BootedSource | null {
    return this.booted;
  }

  // Shows a file; a newer selection or source discards an older result.
  private async inspect(record: CatalogueRecord): Promise<void> {
    const generation = ++this.generation;
    const booted = this.booted;
    if (!booted) return;
    this.car?.reset();
    void this.car?.offerPack(record.path);
    if (this.viewer && /\.scx$/i.test(record.path)) return this.showMesh(this.viewer, booted, record.path);
    const inspector = element('inspector');
    inspector.textContent = `Reading ${record.path}…`;
    let text: string;
    try {
      text = describeFile(this.data, record.path, await booted.source.read(record.path));
    } catch (error) {
      text = `Unsupported format: ${messageOf(error)}`;
    }
    if (generation === this.generation) inspector.textContent = text;
  }

  // Shows a mesh in the viewport with its textures; the diagnostics line
  // describes it, or says the file could not be shown.
  private async showMesh(kit: ViewerKit, booted: BootedSource, path: string): Promise<void> {
    const diagnostics = element('diagnostics');
    const inspector = element('inspector');
    diagnostics.textContent = `Reading ${path}…`;
    delete document.body.dataset.mesh;
    this.mapPreview?.release();
    try {
      const result = await kit.showScx(previewFilesOf(booted.source, this.data), path);
      diagnostics.textContent = result.summary;
      inspector.textContent = result.warnings.length ? result.warnings.join('\n') : `${path}\nNo warnings.`;
      document.body.dataset.mesh = 'shown';
    } catch (error) {
      if (error instanceof PreviewSuperseded) return;
      diagnostics.textContent = 'Unsupported format';
      inspector.textContent = `${path}: ${messageOf(error)}`;
      document.body.dataset.mesh = 'failed';
    }
  }
}

async function main(): Promise<void> {
  const status = element('core-status');
  let core: CoreModule;
  try {
    core = await CoreModule.load(new URL('assets/velk-core.wasm', document.baseURI));
    element('core-version').textContent = core.version();
    element('core-answer').textContent = core.decodeWindows1252(SAMPLE);
    status.textContent = 'Core ready';
    document.body.dataset.core = 'ready';
  } catch (error) {
    status.textContent = `Core unavailable: ${messageOf(error)}`;
    document.body.dataset.core = 'failed';
    return;
  }

  const data = new DataCore(core);
  let viewer: ViewerKit | null = null;
  try {
    viewer = new ViewerKit(element('viewport'), core);
  } catch (error) {
    element('diagnostics').textContent = messageOf(error);
  }
  const mapPreview = viewer
    ? new MapPreviewAction(viewer, core.calls, {
        choice: element<HTMLSelectElement>('map-choice'),
        button: element<HTMLButtonElement>('preview-map'),
        diagnostics: element('diagnostics'),
        inspector: element('inspector'),
      })
    : null;
  const workbench = new Workbench(data, viewer, mapPreview);
  workbench.audioCore = new AudioCore(core.calls);
  workbench.car = new CarWorkbench(core.calls, viewer, () => workbench.source()?.source ?? null, element('diagnostics'),
    element('inspector'), document.querySelector<HTMLElement>('header.bar') ?? document.body);
  const boot = new GameBoot(data, bootView, (booted) => workbench.setSource(booted));
  window.velkWorkbench = {
    data,
    source: () => workbench.source(),
    openFileSystem: async () => VirtualFileSystem.load(data, await openOverlayStore()),
    musicState: () => workbench.musicState(),
    audioPeak: () => workbench.audioPeak(),
  };
  element<HTMLInputElement>('open-folder').addEventListener('change', (event) => {
    const input = event.target as HTMLInputElement;
    if (input.files) boot.pickFolder(input.files);
    input.value = '';
  });
  const mainMenu = element<HTMLButtonElement>('main-menu');
  mainMenu.disabled = false;
  mainMenu.addEventListener('click', () => {
    const booted = workbench.source();
    const say = (text: string) => {
      element('diagnostics').textContent = text;
      console.info(text);
    };
    if (!booted) return say('Main menu preview: no game folder');
    void openMainMenuPreview(
      core.calls,
      (path) => booted.source.read(path),
      {
        chosen: (item, command) => {
          say(`Main menu: ${item.label} (command ${command})`);
          document.body.dataset.menuCommand = String(command);
        },
        failed: (message) => say(`Main menu preview: ${message}`),
        closed: () => say('Main menu preview closed'),
        missingPicture: (message) => console.warn(message),
      },
      document,
      (menu) => ({
        imageFile: async (image) => (await booted.source.lookup((handle) => menu.imageSource(handle, image))).path,
        picture: (path, bytes, part) => menu.picture(path, bytes, part),
        ...browserImageUrls,
        ...browserAlphaComposer,
      }),
    );
  });
  await boot.start();
  document.body.dataset.boot = 'done';
}

void main();
