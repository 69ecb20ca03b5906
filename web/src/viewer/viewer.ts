// The world view: the one object that owns the WebGL renderer, the scene,
// the camera and every per-frame system. Its render loop is the engine's
// main loop; the frame pacer decides which display refreshes render.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { FramePacer, type PacingMode } from './frame_pacer';
import { FrameProfiler } from './profiler';

// What the loop needs of a telemetry recorder; one that never records will do.
export interface RenderRecorder {
  readonly recording: boolean;
  recordRenderFrame(time: number, stats: { calls: number; triangles: number; width: number; height: number }, hidden: boolean): void;
  recordPerformanceFrame(time: number, timings: Map<string, number>, hidden: boolean, counters: Record<string, number>): void;
}

const CLEAR_COLOR = 0x11171c;
const SECONDS_PER_DAY = 24 * 3600;

export class ViewerError extends Error {}

// Frees the GPU memory of everything below an object.
export function disposeObject(root: THREE.Object3D): void {
  root.traverse((object) => {
    const mesh = object as Partial<THREE.Mesh>;
    mesh.geometry?.dispose();
    const materials = mesh.material ? (Array.isArray(mesh.material) ? mesh.material : [mesh.material]) : [];
    for (const material of materials) {
      for (const value of Object.values(material)) if (value instanceof THREE.Texture) value.dispose();
      material.dispose();
    }
  });
}

export class Viewer {
  readonly renderer: THREE.WebGLRenderer;
  readonly scene = new THREE.Scene();
  readonly camera = new THREE.PerspectiveCamera(50, 1, 0.05, 5000);
  readonly controls: OrbitControls;
  readonly ambient = new THREE.AmbientLight(0xffffff, 0.9);
  readonly sun = new THREE.DirectionalLight(0xffffff, 2.2);
  readonly grid = new THREE.GridHelper(20, 20, 0x3a4651, 0x222b33);
  readonly drivingGrid = new THREE.GridHelper(400, 200, 0x3a4651, 0x222b33);
  readonly ground: THREE.Mesh;
  // Assembled cars and previews.
  readonly model = new THREE.Group();
  // Objects created by the game's scripts.
  readonly javaRenderRoot = new THREE.Group();

  previousFrame: number | null = null;
  frameDuration = 1000 / 60;
  // The active drive's per-frame callback and stop function.
  frame: ((time: number) => void) | null = null;
  stopDriving: (() => void) | null = null;
  drivingTimeOfDay: (() => number) | null = null;
  scriptTimeOfDay: (() => number) | null = null;
  afterFrame: ((time: number) => void) | null = null;
  readonly framePacer = new FramePacer();
  readonly profiler = new FrameProfiler();
  renderRecorder: RenderRecorder | null = null;
  // Incremented at every clear: asynchronous work of an older generation drops what it made.
  generation = 0;
  night = false;
  lastFrameError: unknown = null;

  private viewport = { width: 1, height: 1 };
  private readonly resizeObserver: ResizeObserver | null;
  private pendingCapture: { resolve: (png: Blob) => void; reject: (error: Error) => void } | null = null;
  private disposed = false;

  constructor(readonly container: HTMLElement) {
    try {
      this.renderer = new THREE.WebGLRenderer({ antialias: true, alpha: false });
    } catch (error) {
      throw new ViewerError(`WebGL unavailable: ${error instanceof Error ? error.message : String(error)}`);
    }
    this.renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
    this.renderer.setClearColor(CLEAR_COLOR);
    this.renderer.outputColorSpace = THREE.SRGBColorSpace;
    this.renderer.shadowMap.enabled = true;
    // Percentage-closer filtering; this renderer version filters it softly itself.
    this.renderer.shadowMap.type = THREE.PCFShadowMap;
    container.appendChild(this.renderer.domElement);

    this.sun.position.set(3, 5, 4);
    this.sun.castShadow = true;
    this.sun.shadow.mapSize.set(2048, 2048);
    // Surfaces that shadow themselves would otherwise show acne.
    this.sun.shadow.normalBias = 0.02;
    this.sun.shadow.bias = -0.0005;
    this.drivingGrid.visible = false;
    this.ground = new THREE.Mesh(new THREE.PlaneGeometry(400, 400), new THREE.MeshStandardMaterial({ color: 0x1b232a }));
    this.ground.rotation.x = -Math.PI / 2;
    this.ground.position.y = -0.002;
    this.ground.receiveShadow = true;
    this.ground.visible = false;
    this.scene.add(this.ambient, this.sun, this.sun.target, this.grid, this.drivingGrid, this.ground, this.model, this.javaRenderRoot);

    this.camera.position.set(4, 3, 6);
    this.controls = new OrbitControls(this.camera, this.renderer.domElement);
    this.controls.enableDamping = true;

    this.resizeObserver = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => this.resize());
    this.resizeObserver?.observe(container);
    this.resize();
    this.renderer.setAnimationLoop((time) => this.tick(time));
  }

  getViewportSize(): { width: number; height: number } {
    return { ...this.viewport };
  }

  setFramePacing(mode: PacingMode): void {
    this.framePacer.setMode(mode);
  }

  // The next frame's canvas as a PNG image.
  captureFrame(): Promise<Blob> {
    this.pendingCapture?.reject(new Error('Frame capture failed'));
    return new Promise((resolve, reject) => (this.pendingCapture = { resolve, reject }));
  }

  // Removes whatever is shown and starts a new generation.
  clear(): void {
    this.generation++;
    this.stopDriving?.();
    this.stopDriving = null;
    this.frame = null;
    for (const group of [this.model, this.javaRenderRoot]) {
      for (const child of [...group.children]) {
        group.remove(child);
        disposeObject(child);
      }
    }
  }

  dispose(): void {
    if (this.disposed) return;
    this.clear();
    this.disposed = true;
    this.renderer.setAnimationLoop(null);
    this.resizeObserver?.disconnect();
    this.controls.dispose();
    disposeObject(this.scene);
    this.renderer.dispose();
    this.renderer.domElement.remove();
    this.pendingCapture?.reject(new Error('Frame capture failed'));
    this.pendingCapture = null;
  }

  // Points the orbit camera at an object from a distance that shows all of it.
  frameObject(object: THREE.Object3D): void {
    const bounds = new THREE.Box3().setFromObject(object);
    if (bounds.isEmpty()) return;
    const centre = bounds.getCenter(new THREE.Vector3());
    const radius = Math.max(bounds.getSize(new THREE.Vector3()).length() / 2, 0.01);
    const distance = radius / Math.sin(THREE.MathUtils.degToRad(this.camera.fov / 2));
    const direction = new THREE.Vector3(4, 3, 6).normalize();
    this.camera.position.copy(centre).addScaledVector(direction, distance);
    this.camera.near = Math.max(0.01, distance / 1000);
    this.camera.far = Math.max(5000, distance * 10);
    this.camera.updateProjectionMatrix();
    this.controls.target.copy(centre);
    this.controls.update();
  }

  private resize(): void {
    const width = Math.max(1, this.container.clientWidth);
    const height = Math.max(1, this.container.clientHeight);
    this.viewport = { width, height };
    this.renderer.setSize(width, height);
    this.camera.aspect = width / Math.max(height, 1);
    this.camera.updateProjectionMatrix();
    // The map streamer's screen height follows here once maps stream.
  }

  // One display refresh.
  private tick(time: number): void {
    // The pacer decides; CPU detail is captured only while telemetry records.
    if (!this.framePacer.shouldRender(time)) return;
    const cpuStart = performance.now();
    const recording = this.renderRecorder?.recording ?? false;
    const hidden = typeof document !== 'undefined' && document.hidden;
    this.profiler.beginFrame(recording);
    try {
      this.runFrame(time, hidden);
      this.lastFrameError = null;
    } catch (error) {
      // A failing frame does not stop the loop; the next refresh starts a new one.
      this.lastFrameError = error;
    } finally {
      this.finishFrame(time, hidden, recording, cpuStart);
    }
  }

  // Steps that have nothing to do yet (occlusion, characters, races, map
  // props, drivers, traffic, pedestrians, streaming, level of detail) are not
  // run and not timed; each joins the profile when it gets work.
  private runFrame(time: number, hidden: boolean): void {
    const p = this.profiler;
    // 1. Frame timing.
    if (hidden) this.previousFrame = null;
    if (this.previousFrame !== null && time > this.previousFrame) {
      const elapsed = time - this.previousFrame;
      this.frameDuration += (elapsed - this.frameDuration) * 0.1;
    }
    this.previousFrame = time;
    // 2. The active drive: its simulation and vehicle visuals.
    const frame = this.frame;
    p.measure('Simulation + vehicle visuals', frame && (() => frame(time)));
    // 3. Time of day and night.
    const seconds = this.timeOfDay();
    const hour = (((seconds / 3600) % 24) + 24) % 24;
    this.night = hour < 6 || hour >= 18;
    // 4. The orbit controls, unless a drive runs.
    this.controls.enabled = this.frame === null;
    this.controls.update();
    // 5. The render.
    p.measure('Render CPU', () => this.renderer.render(this.scene, this.camera));
  }

  private timeOfDay(): number {
    const fromDrive = this.drivingTimeOfDay?.();
    if (fromDrive !== undefined) return fromDrive;
    const fromScripts = this.scriptTimeOfDay?.();
    if (fromScripts !== undefined) return fromScripts;
    const sunDirection = this.sun.position.clone().sub(this.sun.target.position).normalize();
    return sunDirection.y < 0.1 ? 0 : SECONDS_PER_DAY / 2;
  }

  // Runs after every frame, even a failed one.
  private finishFrame(time: number, hidden: boolean, recording: boolean, cpuStart: number): void {
    this.profiler.endFrame();
    if (recording && this.renderRecorder) {
      const info = this.renderer.info.render;
      const size = this.renderer.getDrawingBufferSize(new THREE.Vector2());
      this.renderRecorder.recordRenderFrame(time, { calls: info.calls, triangles: info.triangles, width: size.x, height: size.y }, hidden);
      this.renderRecorder.recordPerformanceFrame(time, this.profiler.timings, hidden, {});
    }
    try {
      this.afterFrame?.(time);
    } catch (error) {
      this.lastFrameError = error;
    }
    this.framePacer.recordWork(performance.now() - cpuStart);
    const capture = this.pendingCapture;
    if (capture) {
      this.pendingCapture = null;
      const fail = () => capture.reject(new Error('Frame capture failed'));
      try {
        this.renderer.domElement.toBlob((png) => (png ? capture.resolve(png) : fail()), 'image/png');
      } catch {
        fail();
      }
    }
  }
}
