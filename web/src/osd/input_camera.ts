// The script camera the core computes from the scripts' camera commands
// (the batch's "camera"): while there is one, the 3D view looks from its
// position to its look point with its field of view and planes.
import type * as THREE from 'three';
import type { ScriptCamera } from '../core/game_calls';

function finite(values: number[]): boolean {
  return values.every((value) => Number.isFinite(value));
}

export class ScriptCameraView {
  private current: ScriptCamera | null = null;

  // The batch's camera: a new one, or null when the engine keeps the camera.
  set(camera: ScriptCamera | null): void {
    this.current = camera;
  }

  get active(): boolean {
    return this.current !== null;
  }

  // Places the view's camera; false (the camera untouched) when there is no
  // script camera or its numbers are unusable.
  apply(camera: THREE.PerspectiveCamera): boolean {
    const shot = this.current;
    if (!shot || !finite([...shot.position, ...shot.look, shot.fov, shot.near, shot.far])) return false;
    camera.position.set(...shot.position);
    camera.lookAt(...shot.look);
    if (camera.fov !== shot.fov || camera.near !== shot.near || camera.far !== shot.far) {
      camera.fov = shot.fov;
      camera.near = shot.near;
      camera.far = shot.far;
      camera.updateProjectionMatrix();
    }
    return true;
  }
}
