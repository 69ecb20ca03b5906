// The game window's 3D view. Until the game's scripts show a mesh it shows
// the engine's idle scene: a slowly turning emblem over the night-blue
// floor. The scripts' scene hangs below the same lights; its highest-priority
// camera, once there is one, is the view's camera.
import * as THREE from 'three';
import { ScriptCameraView } from '../osd/input_camera';
import { SceneEnvironmentMap, browserEnvironmentTexture } from './environment_map';
import type { ScriptScene } from './script_scene';

export class GameView {
  private readonly renderer: THREE.WebGLRenderer;
  private readonly scene = new THREE.Scene();
  private readonly camera = new THREE.PerspectiveCamera(50, 1, 0.1, 100);
  private readonly idle = new THREE.Group();
  private readonly emblem: THREE.Mesh;
  private scripts: ScriptScene | null = null;
  // The camera the scripts' camera commands place, ahead of their camera instances.
  readonly scriptCamera = new ScriptCameraView();
  // The environment map the scripts set (GfxEngine.setGlobalEnvmap).
  readonly environmentMap: SceneEnvironmentMap;
  private readonly sun = new THREE.DirectionalLight(0xffffff, 2.5);
  private readonly sky = new THREE.HemisphereLight(0x8090ff, 0x101020, 0.8);

  constructor(canvas: HTMLCanvasElement) {
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: true });
    this.environmentMap = new SceneEnvironmentMap(this.scene, browserEnvironmentTexture, (message) => console.error(message));
    this.renderer.setPixelRatio(window.devicePixelRatio);
    this.scene.background = new THREE.Color(0x0b1020);
    this.camera.position.set(0, 1.2, 4);
    this.camera.lookAt(0, 0.4, 0);

    this.emblem = new THREE.Mesh(
      new THREE.TorusKnotGeometry(0.6, 0.18, 160, 24),
      new THREE.MeshStandardMaterial({ color: 0xe8a317, metalness: 0.6, roughness: 0.35 }),
    );
    this.emblem.position.y = 0.6;
    const floor = new THREE.Mesh(new THREE.CircleGeometry(6, 64), new THREE.MeshStandardMaterial({ color: 0x18223d }));
    floor.rotation.x = -Math.PI / 2;
    this.idle.add(this.emblem, floor);
    this.sun.position.set(3, 5, 2);
    this.scene.add(this.idle, this.sun, this.sky);
  }

  // Shows the scripts' scene (one at a time).
  attachScripts(scripts: ScriptScene): void {
    this.scripts?.root.removeFromParent();
    this.scripts = scripts;
    this.scene.add(scripts.root);
  }

  // Whether the idle emblem is still shown.
  get idleShown(): boolean {
    return this.idle.visible;
  }

  start(): void {
    const resize = () => {
      this.renderer.setSize(window.innerWidth, window.innerHeight);
      this.camera.aspect = window.innerWidth / Math.max(1, window.innerHeight);
      this.camera.updateProjectionMatrix();
    };
    window.addEventListener('resize', resize);
    resize();
    this.renderer.setAnimationLoop((time) => this.frame(time));
  }

  // Stops drawing (the game has exited); the canvas keeps its last frame.
  stop(): void {
    this.renderer.setAnimationLoop(null);
  }

  dispose(): void {
    this.renderer.setAnimationLoop(null);
    this.environmentMap.dispose();
    this.emblem.geometry.dispose();
    this.renderer.dispose();
  }

  private frame(time: number): void {
    // The emblem stays only until the game puts something on screen.
    this.idle.visible = !(this.scripts?.showsMesh ?? false);
    if (this.idle.visible) this.emblem.rotation.y = time / 2000;
    if (!this.scriptCamera.apply(this.camera)) this.scripts?.applyCamera(this.camera);
    // The scripts' light, once they set one, in place of the idle scene's.
    const light = this.scripts?.light;
    if (light) {
      this.sun.color.setHex(light.diffuse);
      this.sky.color.setHex(light.ambient);
      this.sky.groundColor.setHex(light.ambient);
    }
    this.renderer.render(this.scene, this.camera);
  }
}
