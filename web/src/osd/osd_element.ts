// One OSD element in the DOM, made for its record's kind and brought up to
// date with each later record: a text, an image rectangle, an invisible hit
// target (a real button with its accessible name), a decal button (an image
// with a hit target over it), the background video or the fade curtain.
// Only what changed since the last record is written, so that a sync tick
// that changes a few of many elements touches only those.
import type { OsdImageLook, OsdImages } from './osd_images';
import { boxOf, curtainStyleOf, textStyleOf, type CssProps, type LiveOsdRecord } from './osd_placement';

export type OsdKindName = LiveOsdRecord['kind'];

// What the layer hands each element: where images come from, and the
// element's events (wired by the layer to the core).
export interface OsdElementContext {
  images: OsdImages;
  document: Pick<Document, 'createElement'>;
  wire(view: OsdElement): void;
}

const TAGS: Record<OsdKindName, string> = {
  text: 'div',
  rect: 'img',
  hit: 'button',
  decal: 'button',
  video: 'video',
  curtain: 'div',
};

export class OsdElement {
  // The element, placed absolutely in its slot: an empty block of no height
  // in the stage's flow, so that a change of one element lays out only its
  // own slot again (the stage keeps the others' layout), where elements
  // placed absolutely in the stage itself would all be laid out again.
  // Being no stacking context, the slot leaves the z order to the stage.
  readonly slot: HTMLElement;
  readonly node: HTMLElement;
  private readonly written = new Map<string, string>();
  private image: HTMLImageElement | null = null;
  private record: LiveOsdRecord | null = null;

  constructor(
    readonly id: number,
    readonly kind: OsdKindName,
    private readonly context: OsdElementContext,
  ) {
    this.slot = context.document.createElement('div');
    this.slot.className = 'osd-slot';
    this.node = context.document.createElement(TAGS[kind]);
    this.slot.append(this.node);
    this.node.className = `osd-${kind}`;
    this.node.dataset.osdId = String(id);
    if (kind === 'rect') this.image = this.node as HTMLImageElement;
    if (kind === 'rect') this.image!.alt = '';
    if (kind === 'hit' || kind === 'decal') (this.node as HTMLButtonElement).type = 'button';
    if (kind === 'decal') {
      this.image = context.document.createElement('img') as HTMLImageElement;
      this.image.alt = '';
      this.node.append(this.image);
    }
    if (kind === 'video') {
      const video = this.node as HTMLVideoElement;
      video.muted = true;
      video.autoplay = true;
      video.playsInline = true;
    }
    context.wire(this);
  }

  // The latest record applied.
  get current(): LiveOsdRecord | null {
    return this.record;
  }

  update(record: LiveOsdRecord): void {
    const previous = this.record;
    this.record = record;
    this.style(boxOf(record));
    switch (this.kind) {
      case 'text':
        this.style(textStyleOf(record));
        if (previous?.text !== record.text) this.node.textContent = record.text ?? '';
        this.toggle('osd-label-margin', record.labelMargin === true);
        break;
      case 'rect':
        this.showImage(record);
        break;
      case 'hit':
      case 'decal':
        this.attribute('aria-label', record.label ?? '');
        this.attribute('draggable', record.dropItem ? 'true' : null);
        this.toggle('osd-slider', record.slider === true);
        this.toggle('osd-drop-target', record.dropTarget === true);
        if (this.kind === 'decal') this.showImage(record);
        break;
      case 'video': {
        const video = this.node as HTMLVideoElement;
        if (video.loop !== (record.loop === true)) video.loop = record.loop === true;
        if (record.src && previous?.src !== record.src) video.src = record.src;
        break;
      }
      case 'curtain':
        this.style(curtainStyleOf(record));
        break;
    }
  }

  remove(): void {
    if (this.kind === 'video') {
      // A removed video stops loading and playing at once.
      const video = this.node as HTMLVideoElement;
      video.pause?.();
      video.removeAttribute('src');
    }
    this.slot.remove();
  }

  private showImage(record: LiveOsdRecord): void {
    const image = this.image!;
    const look: OsdImageLook =
      record.image && record.image > 0 ? this.context.images.look(record.image, record.imageState) : { state: 'loading' };
    const state = record.image && record.image > 0 ? look.state : 'none';
    this.attribute('data-image-state', state);
    const url = look.state === 'ready' ? look.url : null;
    if (url !== null && image.getAttribute('src') !== url) image.src = url;
    if (url === null && image.getAttribute('src') !== null) image.removeAttribute('src');
    if (look.state === 'missing' && look.message) this.attribute('title', look.message);
  }

  private style(props: CssProps): void {
    for (const name in props) {
      const value = props[name]!;
      if (this.written.get(name) === value) continue;
      this.written.set(name, value);
      this.node.style.setProperty(name, value);
    }
  }

  private attribute(name: string, value: string | null): void {
    const key = `@${name}`;
    if (this.written.get(key) === (value ?? '\0')) return;
    this.written.set(key, value ?? '\0');
    if (value === null) this.node.removeAttribute(name);
    else this.node.setAttribute(name, value);
  }

  private toggle(name: string, on: boolean): void {
    const key = `.${name}`;
    const value = on ? '1' : '0';
    if ((this.written.get(key) ?? '0') === value) return;
    this.written.set(key, value);
    this.node.classList.toggle(name, on);
  }
}
