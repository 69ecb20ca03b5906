// Entry of the game page: the full-window 3D view the game runs in. Wires
// the core, the game folder, the game session, the scripts' scene, the
// on-screen display over it, the script console and the exit notice together.
import { AudioCore } from '../audio/audio_calls';
import { PageAudio } from '../audio/page_audio';
import { GameBoot, type BootedSource } from '../boot/boot';
import { CoreModule } from '../core/core_module';
import { GameCore } from '../core/game_calls';
import { DataCore } from '../data/data_core';
import { requestHostExit } from '../data/host_reader';
import { openOverlayStore } from '../data/overlay_store';
import { VirtualFileSystem } from '../data/virtual_file_system';
import { browserAlphaComposer } from '../osd/alpha_compose';
import { InputForwarder, windowInputPage } from '../osd/input_forwarder';
import { OsdImages, browserImageUrls } from '../osd/osd_images';
import { OsdLayer } from '../osd/osd_layer';
import { watchViewSize } from '../osd/view_size';
import { FormatsCore } from '../viewer/formats_core';
import { ScxParseService } from '../viewer/scx_parse_service';
import { TextureDecoder } from '../viewer/textures';
import { createScxWorker } from '../viewer/viewer_kit';
import { applyBatch } from './batch_applier';
import { ConsolePanel } from './console_panel';
import { showExitNotice } from './exit_notice';
import type { GameState } from './game_batch';
import { GameSession } from './game_session';
import { GameView } from './game_view';
import { ScriptConsole, isConsoleToggle } from './script_console';
import { ScriptScene } from './script_scene';
import { ScxMeshSource } from './scx_mesh_source';

// The page's hooks for the end-to-end tests and for inspecting by hand.
declare global {
  interface Window {
    velkGame?: {
      consoleLines: () => string[];
      state: () => GameState | null;
      instanceCount: () => number;
      idleShown: () => boolean;
      // Milliseconds from the game's start to "Init.java completed" (Performance API), once known.
      startupMs: () => number | null;
      // How many OSD elements the layer holds.
      osdCount: () => number;
      // The sound: the music player's state and the output's peak level now.
      musicState: () => import('../audio/audio_commands').MusicState | null;
      audioPeak: () => number;
      audioRunning: () => boolean;
    };
  }
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const gameMode = document.documentElement.dataset.mode === 'game';
const canvas = document.getElementById('game-view') as HTMLCanvasElement;
const view = new GameView(canvas);
view.start();
document.documentElement.dataset.state = 'loaded';

let restart: () => void = () => {};
const scriptConsole = new ScriptConsole(new ConsolePanel(document.body, () => restart()), gameMode);
const say = (level: string, message: string) => scriptConsole.add(new Date(), level, message);

// Caught before any other handler; ignored while the Meta key is held.
window.addEventListener(
  'keydown',
  (event) => {
    if (gameMode && isConsoleToggle(event)) {
      event.preventDefault();
      event.stopPropagation();
      scriptConsole.toggle();
    }
  },
  { capture: true },
);

async function main(): Promise<void> {
  let core: CoreModule;
  try {
    core = await CoreModule.load(new URL('assets/velk-core.wasm', document.baseURI), { report: say });
  } catch (error) {
    say('error', `Core unavailable: ${messageOf(error)}`);
    return;
  }
  const data = new DataCore(core);
  const formats = new FormatsCore(core);
  const parser = new ScxParseService({ createWorker: createScxWorker, parseHere: (bytes) => formats.parseScx(bytes) });
  const textures = new TextureDecoder(formats);
  let session: GameSession | null = null;
  let scene: ScriptScene | null = null;
  let osd: OsdLayer | null = null;
  let startupMs: number | null = null;
  const osdRoot = document.getElementById('osd-layer') as HTMLElement;
  // The sound lives with the game folder, across restarts of the scripts.
  let audio: PageAudio | null = null;

  const run = (booted: BootedSource, fs: VirtualFileSystem) => {
    const meshes = new ScxMeshSource(booted.source, parser, textures, (message) => say('error', message));
    const shown = new ScriptScene(meshes, say);
    view.attachScripts(shown);
    const gameCore = new GameCore(core.calls);
    // Events of the OSD go into the core through the session, which applies
    // their batches; the layer is made before the session only to be wired to it.
    let send: (call: () => ReturnType<GameCore['tick']>) => void = () => {};
    let stopViewSize = () => {};
    const layer = new OsdLayer(osdRoot, {
      document,
      images: new OsdImages({
        pngOf: (image) => gameCore.osdImage(image),
        alphaOf: (image) => gameCore.osdImageAlpha(image),
        ...browserImageUrls,
        ...browserAlphaComposer,
      }),
      sink: {
        pointer: (element, kind) => send(() => gameCore.osdPointer(element, kind)),
        slider: (element, phase, viewX) => send(() => gameCore.osdSlider(element, phase, viewX)),
        drop: (target, item) => send(() => gameCore.osdDrop(target, item)),
        videoEnded: (element, failed) => send(() => gameCore.videoEnded(element, failed)),
      },
      schedule: (task) => requestAnimationFrame(() => task()),
    });
    const current = new GameSession(gameCore, {
      readFile: (path) => booted.source.read(path),
      apply: (batch, wallOrigin) => {
        applyBatch(batch, wallOrigin, scriptConsole, shown, layer);
        audio?.apply(batch.audio);
        if (batch.camera !== undefined) view.scriptCamera.set(batch.camera);
        if (batch.envmap !== undefined) view.environmentMap.set(batch.envmap ? gameCore.environmentMap() : null);
        if (startupMs === null && batch.console?.some((line) => line.message === 'Init.java completed')) {
          startupMs = performance.measure('velk-game-startup', 'velk-game-start').duration;
        }
        fs.persistChanges();
        document.documentElement.dataset.gameState = batch.state;
      },
      report: say,
      askHostToExit: () => requestHostExit(),
      exited: () => {
        input.dispose();
        stopViewSize();
        layer.dispose();
        shown.clear();
        meshes.dispose();
        view.stop();
        showExitNotice(document.body);
      },
    });
    // The page's keys and pointer go to the game through the session.
    const input = new InputForwarder(windowInputPage(canvas), new GameCore(core.calls), (call) => current.send(call));
    send = (call) => current.send(call);
    session = current;
    scene = shown;
    osd = layer;
    restart = () => {
      input.dispose();
      current.dispose();
      view.scriptCamera.set(null);
      stopViewSize();
      layer.dispose();
      shown.clear();
      meshes.dispose();
      say('info', 'Restarting Java');
      run(booted, fs);
    };
    startupMs = null;
    performance.mark('velk-game-start');
    current.start(booted.source.coreHandle, fs.coreHandle);
    stopViewSize = watchViewSize(osdRoot, (width, height) => current.send(() => gameCore.viewSize(width, height)));
  };

  const boot = new GameBoot(
    data,
    {
      showConnection: () => {},
      showDetails: (text) => say('info', text),
      showStatus: (text, kind) => kind === 'error' && say('error', text),
    },
    (booted) => {
      audio?.dispose();
      try {
        audio = new PageAudio({
          core: new AudioCore(core.calls),
          source: booted.source.coreHandle,
          read: (path) => booted.source.read(path),
          fromHost: booted.isHost,
        });
      } catch (error) {
        say('error', `Audio unavailable: ${messageOf(error)}`);
      }
      openOverlayStore()
        .then((store) => VirtualFileSystem.forSource(data, store, booted.source))
        .then(
        (fs) => run(booted, fs),
        (error: unknown) => say('error', `Game files unavailable: ${messageOf(error)}`),
      );
    },
  );
  window.velkGame = {
    consoleLines: () => scriptConsole.text(),
    state: () => session?.state ?? null,
    instanceCount: () => scene?.instanceCount ?? 0,
    idleShown: () => view.idleShown,
    startupMs: () => startupMs,
    osdCount: () => osd?.size ?? 0,
    musicState: () => audio?.musicState ?? null,
    audioPeak: () => audio?.graph.peak() ?? 0,
    audioRunning: () => (audio ? !audio.suspended : false),
  };
  await boot.start();
}

void main();
