// The OSD's images by image number: the core decodes each one (pack, id) to
// PNG; the page asks its bytes once, when a record first says the image is
// ready, and keeps a blob URL for every element that shows it. An image the
// core could not give shows as missing, and is not asked for again.

export type OsdImageLook = { state: 'loading' } | { state: 'ready'; url: string } | { state: 'missing'; message: string };

export interface OsdImageSource {
  // The PNG bytes of the image; throws the core's message when it failed.
  pngOf(image: number): Uint8Array<ArrayBuffer>;
  makeUrl(png: Uint8Array<ArrayBuffer>): string;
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

  constructor(private readonly source: OsdImageSource) {}

  // What an element shows for `image` in the state its record gives.
  look(image: number, recordState: 'loading' | 'ready' | 'missing' | undefined): OsdImageLook {
    const kept = this.known.get(image);
    if (kept) return kept;
    if (recordState === 'missing') return { state: 'missing', message: '' };
    if (recordState !== 'ready') return { state: 'loading' };
    let look: OsdImageLook;
    try {
      look = { state: 'ready', url: this.source.makeUrl(this.source.pngOf(image)) };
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
    for (const look of this.known.values()) if (look.state === 'ready') this.source.revokeUrl(look.url);
    this.known.clear();
  }
}
