// GPU textures from the game's image files. PTX, DDS and TGA are decoded by
// the core (PTX's JPEGs by the web view's image decoder, sizes checked by the
// core); PNG, JPEG and BMP by the web view. Every texture keeps the image's
// row order (no flip), repeats in both directions and, for colour maps, is
// sRGB; a material slot's scale and offset become its repeat and offset.
import * as THREE from 'three';
import type { FormatsCore, RgbaPixels, TextureSlot } from './formats_core';

export type TextureUse = 'color' | 'data';

// A decoded image the page can draw (ImageBitmap satisfies it).
export type DecodedImage = CanvasImageSource & { width: number; height: number; close?: () => void };

// The web view's image decoder; replaceable where there is none (tests).
export type ImageDecoder = (bytes: Uint8Array, type: string) => Promise<DecodedImage>;

export const decodeWithWebView: ImageDecoder = async (bytes, type) =>
  createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }), {
    imageOrientation: 'none',
    premultiplyAlpha: 'none',
    colorSpaceConversion: 'none',
  });

type Surface = { context: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D };

function surface(width: number, height: number): Surface | null {
  if (typeof OffscreenCanvas !== 'undefined') {
    const context = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
    return context ? { context } : null;
  }
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  return context ? { context } : null;
}

// The pixels of a decoded image, drawn at the given size.
function pixelsOf(image: DecodedImage, width: number, height: number, failure: string): Uint8Array {
  const target = surface(width, height);
  if (!target) throw new Error(failure);
  target.context.drawImage(image, 0, 0, width, height);
  return new Uint8Array(target.context.getImageData(0, 0, width, height).data.buffer);
}

function extensionOf(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

const IMAGE_TYPES: Record<string, string> = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', bmp: 'image/bmp' };

export class TextureDecoder {
  private readonly flares = new Map<string, Promise<RgbaPixels>>();

  constructor(
    private readonly formats: FormatsCore,
    private readonly decodeImage: ImageDecoder = decodeWithWebView,
  ) {}

  // The full-size level of a PTX file as RGBA; an alpha image's red channel becomes the alpha.
  async decodePtx(bytes: Uint8Array): Promise<RgbaPixels> {
    const info = this.formats.parsePtx(bytes);
    const level = info.levels[info.levels.length - 1];
    const slice = ([offset, size]: [number, number]) => bytes.subarray(offset, offset + size);
    const color = await this.decodeImage(slice(level.color), 'image/jpeg');
    const alpha = level.alpha ? await this.decodeImage(slice(level.alpha), 'image/jpeg') : null;
    try {
      this.formats.checkPtxDecoded(info, color, alpha);
      const pixels = pixelsOf(color, info.width, info.height, 'PTX: canvas unavailable');
      if (alpha) {
        const mask = pixelsOf(alpha, info.width, info.height, 'PTX: canvas unavailable');
        for (let i = 3; i < pixels.length; i += 4) pixels[i] = mask[i - 3];
      } else {
        for (let i = 3; i < pixels.length; i += 4) pixels[i] = 255;
      }
      return { width: info.width, height: info.height, pixels };
    } finally {
      color.close?.();
      alpha?.close?.();
    }
  }

  // A GPU texture named by its path, the decoder chosen by the extension.
  async texture(bytes: Uint8Array, path: string, use: TextureUse = 'color'): Promise<THREE.Texture> {
    const extension = extensionOf(path);
    let texture: THREE.Texture;
    if (extension === 'ptx' || extension === 'dds' || extension === 'tga') {
      const image =
        extension === 'ptx' ? await this.decodePtx(bytes) : extension === 'dds' ? this.formats.decodeDds(bytes) : this.formats.decodeTga(bytes);
      texture = new THREE.DataTexture(image.pixels, image.width, image.height, THREE.RGBAFormat, THREE.UnsignedByteType);
      texture.generateMipmaps = true;
      texture.minFilter = THREE.LinearMipmapLinearFilter;
      texture.magFilter = THREE.LinearFilter;
    } else {
      texture = new THREE.Texture(await this.decodeImage(bytes, IMAGE_TYPES[extension] ?? 'application/octet-stream'));
    }
    texture.name = path;
    texture.flipY = false;
    texture.wrapS = THREE.RepeatWrapping;
    texture.wrapT = THREE.RepeatWrapping;
    texture.colorSpace = use === 'color' ? THREE.SRGBColorSpace : THREE.NoColorSpace;
    texture.needsUpdate = true;
    return texture;
  }

  // The square RGBA image of a lamp flare, at most 128 pixels a side; cached
  // per path, and a failure is forgotten so that a later request retries.
  lampFlareImage(bytes: Uint8Array, path: string): Promise<RgbaPixels> {
    let pending = this.flares.get(path);
    if (!pending) {
      pending = this.decodeFlare(bytes, path);
      this.flares.set(path, pending);
      pending.catch(() => {
        if (this.flares.get(path) === pending) this.flares.delete(path);
      });
    }
    return pending;
  }

  private async decodeFlare(bytes: Uint8Array, path: string): Promise<RgbaPixels> {
    const flare = this.formats.parseLampFlare(bytes, path);
    const slice = ([offset, size]: [number, number]) => bytes.subarray(offset, offset + size);
    const color = await this.decodeImage(slice(flare.color), 'image/jpeg');
    const alpha = await this.decodeImage(slice(flare.alpha), 'image/jpeg');
    try {
      const side = Math.min(128, color.width, color.height, alpha.width, alpha.height);
      const pixels = pixelsOf(color, side, side, `Invalid lamp flare PTX: ${path}`);
      const mask = pixelsOf(alpha, side, side, `Invalid lamp flare PTX: ${path}`);
      for (let i = 3; i < pixels.length; i += 4) pixels[i] = mask[i - 3];
      return { width: side, height: side, pixels };
    } finally {
      color.close?.();
      alpha.close?.();
    }
  }
}

// The texture as a material slot maps it: its own repeat and offset, sharing
// the image (and its GPU upload) with the original.
export function textureForSlot(texture: THREE.Texture, slot: TextureSlot | null): THREE.Texture {
  if (!slot || (slot.scaleU === 1 && slot.scaleV === 1 && slot.offsetU === 0 && slot.offsetV === 0)) return texture;
  const mapped = texture.clone();
  mapped.repeat.set(slot.scaleU, slot.scaleV);
  mapped.offset.set(slot.offsetU, slot.offsetV);
  return mapped;
}
