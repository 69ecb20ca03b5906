// The scene's environment map as the scripts set it (the batch's "envmap"):
// the picture becomes a texture the scene reflects, replacing and disposing
// the one before; clearing it leaves the scene without one. Pictures decode
// asynchronously, so only the latest one asked for is put in place.
import * as THREE from 'three';

export interface EnvironmentTarget {
  environment: THREE.Texture | null;
}

export type EnvironmentTextureMaker = (picture: Uint8Array<ArrayBuffer>) => Promise<THREE.Texture>;

export async function browserEnvironmentTexture(picture: Uint8Array<ArrayBuffer>): Promise<THREE.Texture> {
  const bitmap = await createImageBitmap(new Blob([picture]));
  const texture = new THREE.Texture(bitmap);
  texture.mapping = THREE.EquirectangularReflectionMapping;
  texture.colorSpace = THREE.SRGBColorSpace;
  texture.needsUpdate = true;
  return texture;
}

export class SceneEnvironmentMap {
  private current: THREE.Texture | null = null;
  private asked = 0;

  constructor(
    private readonly target: EnvironmentTarget,
    private readonly make: EnvironmentTextureMaker,
    private readonly report: (message: string) => void,
  ) {}

  get texture(): THREE.Texture | null {
    return this.current;
  }

  // A new picture, or null to clear the map.
  set(picture: Uint8Array<ArrayBuffer> | null): void {
    const ask = ++this.asked;
    if (!picture) {
      this.replace(null);
      return;
    }
    this.make(picture).then(
      (texture) => {
        if (ask !== this.asked) texture.dispose();
        else this.replace(texture);
      },
      (error: unknown) => {
        if (ask !== this.asked) return;
        this.replace(null);
        this.report(`Environment map: ${error instanceof Error ? error.message : String(error)}`);
      },
    );
  }

  dispose(): void {
    this.asked += 1;
    this.replace(null);
  }

  private replace(texture: THREE.Texture | null): void {
    this.current?.dispose();
    this.current = texture;
    this.target.environment = texture;
  }
}
