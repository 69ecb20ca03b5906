// The OSD's images by image number: the core decodes each one (pack, id) to
// PNG, or hands a PTX texture as its colour JPEG and its alpha JPEG; the page
// asks its bytes once, when a record first says the image is ready, and keeps
// a blob URL for every element that shows it. A JPEG pair is put together on
// a canvas once (the alpha image's red channel becomes the picture's alpha);
// until that is done the image is loading, and the layer is told when it is
// ready. An image the core could not give shows as missing, and is not asked
// for again.

export type OsdImageLook = { state: 'loading' } | { state: 'ready'; url: string } | { state: 'missing'; message: string };

export interface OsdImageSource {
  // The PNG bytes of the image (or its colour JPEG); throws the core's
  // message when it failed.
  pngOf(image: number): Uint8Array<ArrayBuffer>;
  // The alpha JPEG that goes with those bytes; empty when there is none.
  alphaOf?(image: number): Uint8Array<ArrayBuffer>;
  makeUrl(png: Uint8Array<ArrayBuffer>): string;
  // The URL of the colour image with the alpha image's red channel as alpha.
  composeUrl?(color: Uint8Array<ArrayBuffer>, alpha: Uint8Array<ArrayBuffer>): Promise<string>;
  revokeUrl(url: string): void;
}

export const browserImageUrls = {
  makeUrl: (png: Uint8Array<ArrayBuffer>) => URL.createObjectURL(new Blob([png], { type: 'image/png' })),
  revokeUrl: (url: string) => URL.revokeObjectURL(url),
};

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class OsdImages {
  private readonly known = new Map<number, OsdImageLook>();
  private readonly readyListeners: ((image: number) => void)[] = [];
  // Bumped by dispose, so that a composition that ends later is dropped.
  private generation = 0;

  constructor(private readonly source: OsdImageSource) {}

  // Told when an image that was being put together is ready (or missing).
  onSettled(listener: (image: number) => void): void {
    this.readyListeners.push(listener);
  }

  // What an element shows for `image` in the state its record gives.
  look(image: number, recordState: 'loading' | 'ready' | 'missing' | undefined): OsdImageLook {
    const kept = this.known.get(image);
    if (kept) return kept;
    if (recordState === 'missing') return { state: 'missing', message: '' };
    if (recordState !== 'ready') return { state: 'loading' };
    let look: OsdImageLook;
    try {
      const bytes = this.source.pngOf(image);
      const alpha = this.source.alphaOf?.(image);
      if (alpha && alpha.length > 0 && this.source.composeUrl) {
        look = { state: 'loading' };
        this.compose(image, this.source.composeUrl(bytes, alpha));
      } else {
        look = { state: 'ready', url: this.source.makeUrl(bytes) };
      }
    } catch (error) {
      look = { state: 'missing', message: messageOf(error) };
    }
    this.known.set(image, look);
    return look;
  }

  get size(): number {
    return this.known.size;
  }

  dispose(): void {
    this.generation += 1;
    for (const look of this.known.values()) if (look.state === 'ready') this.source.revokeUrl(look.url);
    this.known.clear();
  }

  private compose(image: number, composed: Promise<string>): void {
    const generation = this.generation;
    const settle = (look: OsdImageLook) => {
      if (generation !== this.generation) {
        if (look.state === 'ready') this.source.revokeUrl(look.url);
        return;
      }
      this.known.set(image, look);
      for (const listener of this.readyListeners) listener(image);
    };
    composed.then(
      (url) => settle({ state: 'ready', url }),
      (error: unknown) => settle({ state: 'missing', message: messageOf(error) }),
    );
  }
}
