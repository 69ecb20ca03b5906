// The binding of the running game's exports (engine/abi/game_exports.h):
// start the game over a game file source and a file system, tick it with
// the monotonic time, answer the files it asks for and the host's answer to
// its exit request. Every call answers the batch of changes since the
// previous one, parsed.
import type { AudioCommand } from '../audio/audio_commands';
import { CoreCalls, HandOver } from './core_calls';

export type GameState = 'starting' | 'running' | 'failed' | 'exited';

export interface GameConsoleLine {
  time: number; // ms on the game clock
  level: string; // "info", "error", "native"
  message: string;
}

export type Vec3 = [number, number, number];

export interface RenderCamera {
  viewport: number;
  priority: number;
  halfAov: number;
  near: number;
  far: number;
  lodBias: number;
  lodAmp: number;
  culling: number;
  planeTest: number;
}

export interface RenderAnimation {
  pack: string;
  id: number;
  speed: number;
  fade: number;
  playing: boolean;
  loop: boolean;
  position: number;
  revision: number;
}

// One render instance's whole current state, or its removal.
export type RenderRecord =
  | { node: number; removed: true }
  | {
      node: number;
      removed?: undefined;
      parent: number; // 0: the root of the scripts' scene
      alias: string;
      mesh: { pack: string; id: number } | null;
      position: Vec3;
      orientation: Vec3; // yaw, pitch, roll in radians
      scale: Vec3;
      color?: number; // ARGB
      camera?: RenderCamera;
      animation?: RenderAnimation;
    };

// The scene light the scripts set (RenderRef.setLight), colours as 0xRRGGBB.
export interface SceneLight {
  diffuse: number;
  ambient: number;
  specular: number;
}

export interface SceneRequest {
  key: string;
  map: { pack: string; id: number };
  chassis: { pack: string; id: number } | null;
  start: [number, number, number, number] | null; // x, y, z, yaw
  car: [number, number, number, number] | null;
  driving: boolean;
}

// The script camera of the frame (engine/ui/camera_motion.h): where the 3D
// view looks from and to; null in a batch when the engine keeps the camera.
export interface ScriptCamera {
  id: number; // the camera object's resource id
  position: Vec3;
  look: Vec3;
  fov: number; // vertical field of view in degrees
  near: number;
  far: number;
  smooth: number;
  pathChase: boolean;
}

// Flags of a key event (velk_game_key).
export const KeyFlag = {
  Down: 1,
  Repeat: 2,
  Ctrl: 4,
  Meta: 8,
  Alt: 16,
  Composing: 32,
  FormField: 64,
  ViewFocus: 128,
} as const;

// One on-screen display element's latest state, or its removal (written by
// engine/ui; positions in percent of the stage, z the CSS stacking order).
export type OsdKind = 'text' | 'rect' | 'hit' | 'decal' | 'video' | 'curtain';
export type OsdImageState = 'loading' | 'ready' | 'missing';
export type OsdRecord =
  | { id: number; removed: true }
  | {
      id: number;
      removed?: undefined;
      kind: OsdKind;
      left: number;
      top: number;
      width: number;
      height: number;
      z: number;
      visible: boolean;
      text?: string;
      align?: 'left' | 'center' | 'right';
      fontPx?: number;
      color?: number; // 0xRRGGBB
      opacity?: number; // 0..1 (texts and the curtain)
      labelMargin?: boolean;
      image?: number; // image number, 0 none
      imageState?: OsdImageState;
      label?: string;
      slider?: boolean;
      dropTarget?: boolean;
      dropItem?: boolean;
      src?: string;
      loop?: boolean;
    };

// The stage in pixels of the game view.
export interface OsdStage {
  left: number;
  top: number;
  width: number;
  height: number;
}

// The pointer events on OSD hit targets.
export const OsdPointerKind = { Click: 0, Enter: 1, Leave: 2 } as const;
export type OsdPointerKind = (typeof OsdPointerKind)[keyof typeof OsdPointerKind];

export const OsdSliderPhase = { Press: 0, Move: 1, Release: 2 } as const;
export type OsdSliderPhase = (typeof OsdSliderPhase)[keyof typeof OsdSliderPhase];

export interface GameBatch {
  state: GameState;
  console: GameConsoleLine[];
  render: RenderRecord[];
  files: string[]; // catalogue paths to read: answer each with provideFile or failFile
  scene?: SceneRequest;
  light?: SceneLight; // only in the batch after the scripts changed it
  exit?: true; // System.exit() ran: POST /api/app/exit, then exitAnswered
  preventKey?: true; // after key(): the page suppresses the browser's default action
  camera?: ScriptCamera | null; // when the script camera changed; null: the engine keeps the camera
  osd?: OsdRecord[]; // the OSD elements changed since the previous batch
  stage?: OsdStage; // when the view size or the stage changed
  envmap?: { serial: number } | null; // when the scene's environment map changed; null: cleared
  audio?: AudioCommand[]; // what the page's audio graph does (engine/audio/audio_commands.h)
}

export class GameCore {
  constructor(private readonly calls: CoreCalls) {}

  // Builds the game over the handles of the data binding and starts start-up.
  start(source: number, fileSystem: number, flags = 0): GameBatch {
    return this.calls.json<GameBatch>('velk_game_start', source, fileSystem, flags);
  }

  // Moves the game clock to `nowMs` (ms since start) and runs what is due.
  tick(nowMs: number): GameBatch {
    return this.calls.json<GameBatch>('velk_game_tick', nowMs);
  }

  provideFile(path: string, bytes: Uint8Array): GameBatch {
    return this.calls.json<GameBatch>('velk_game_provide_file', path, new HandOver(bytes));
  }

  failFile(path: string, message: string): GameBatch {
    return this.calls.json<GameBatch>('velk_game_fail_file', path, message);
  }

  // hostIsClosing: the POST to /api/app/exit answered successfully with "x-velk-exit: 1".
  exitAnswered(hostIsClosing: boolean): GameBatch {
    return this.calls.json<GameBatch>('velk_game_exit_answered', hostIsClosing ? 1 : 0);
  }

  // A browser key event: KeyboardEvent.code and .key and KeyFlag bits.
  key(code: string, key: string, flags: number): GameBatch {
    return this.calls.json<GameBatch>('velk_game_key', code, key, flags);
  }

  // The pointer in pixels of the game view, the pressed buttons and the wheel's deltaY since the previous call.
  pointer(viewX: number, viewY: number, buttons: number, wheel: number): GameBatch {
    return this.calls.json<GameBatch>('velk_game_pointer', viewX, viewY, buttons, wheel);
  }

  // The page lost the focus: the core releases every key.
  focusLost(): GameBatch {
    return this.calls.json<GameBatch>('velk_game_focus_lost');
  }

  // The game view's size in CSS pixels (the stage is fitted into it).
  viewSize(widthPx: number, heightPx: number): GameBatch {
    return this.calls.json<GameBatch>('velk_game_view_size', widthPx, heightPx);
  }

  osdPointer(element: number, kind: OsdPointerKind): GameBatch {
    return this.calls.json<GameBatch>('velk_game_osd_pointer', element, kind);
  }

  // viewX: the pointer's x in pixels of the game view.
  osdSlider(element: number, phase: OsdSliderPhase, viewX: number): GameBatch {
    return this.calls.json<GameBatch>('velk_game_osd_slider', element, phase, viewX);
  }

  osdDrop(target: number, item: number): GameBatch {
    return this.calls.json<GameBatch>('velk_game_osd_drop', target, item);
  }

  // The PNG bytes of an OSD image; throws the load's message when it failed.
  osdImage(image: number): Uint8Array<ArrayBuffer> {
    return this.calls.bytes('velk_game_osd_image', image);
  }

  // The alpha JPEG that goes with an OSD image's colour JPEG (red channel =
  // alpha), empty when the image has none.
  osdImageAlpha(image: number): Uint8Array<ArrayBuffer> {
    return this.calls.bytes('velk_game_osd_image_alpha', image);
  }

  // The picture of the scene's environment map the last batch named.
  environmentMap(): Uint8Array<ArrayBuffer> {
    return this.calls.bytes('velk_game_envmap');
  }

  videoEnded(element: number, failed: boolean): GameBatch {
    return this.calls.json<GameBatch>('velk_game_video_ended', element, failed ? 1 : 0);
  }

  dispose(): void {
    this.calls.call('velk_game_dispose');
  }
}
