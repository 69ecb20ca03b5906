// The OSD layer in a real browser, without a core: hand-made records of the
// core's form are applied, and the page reports where the elements landed,
// which is in front, and what the layer sent back. Results land in
// window.osdPage; the test drives the pointer itself.
import type { OsdRecord } from '../../web/src/core/game_calls';
import { OsdImages } from '../../web/src/osd/osd_images';
import { OsdLayer } from '../../web/src/osd/osd_layer';

// Opaque 2 x 2 PNG images: red and blue.
const PNGS: Record<number, string> = {
  1: 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==',
  2: 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAD0lEQVR4nGNgYPgPRmAKABf2A/1+6zfzAAAAAElFTkSuQmCC',
};

const sent: (string | number | boolean)[][] = [];
const layer = new OsdLayer(document.getElementById('osd-layer') as HTMLElement, {
  document,
  images: new OsdImages({
    pngOf: (image) => {
      const base64 = PNGS[image];
      if (!base64) throw new Error(`OSD resource frontend.rpk:${image} has no sourcefile`);
      return Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    },
    makeUrl: (png) => URL.createObjectURL(new Blob([png], { type: 'image/png' })),
    revokeUrl: (url) => URL.revokeObjectURL(url),
  }),
  sink: {
    pointer: (element, kind) => sent.push(['pointer', element, kind]),
    slider: (element, phase, x) => sent.push(['slider', element, phase, x]),
    drop: (target, item) => sent.push(['drop', target, item]),
    videoEnded: (element, failed) => sent.push(['video', element, failed]),
  },
  schedule: (task) => requestAnimationFrame(() => task()),
});

// A 1000 x 1000 view: the stage is 1000 x 562.5, 218.75 from the top.
layer.setStage({ left: 0, top: 218.75, width: 1000, height: 562.5 });
const records: OsdRecord[] = [
  { id: 1, kind: 'rect', left: 0, top: 0, width: 100, height: 100, z: 10, visible: true, image: 1, imageState: 'ready' },
  { id: 2, kind: 'rect', left: 25, top: 25, width: 50, height: 50, z: 1000012, visible: true, image: 2, imageState: 'ready' },
  { id: 3, kind: 'text', left: 50, top: 10, width: 0, height: 0, z: 12, visible: true, text: 'Title', align: 'center', fontPx: 24, color: 0x00ff00, opacity: 1 },
  { id: 4, kind: 'text', left: 90, top: 90, width: 0, height: 0, z: 12, visible: true, text: 'End', align: 'right', fontPx: 15, color: 0xffffff, opacity: 0.5 },
  { id: 5, kind: 'hit', left: 10, top: 60, width: 20, height: 10, z: 1000020, visible: true, label: 'Race' },
  { id: 6, kind: 'text', left: 10, top: 10, width: 0, height: 0, z: 12, visible: false, text: 'Hidden', align: 'left', fontPx: 15, color: 0xffffff, opacity: 1 },
  { id: 7, kind: 'hit', left: 60, top: 60, width: 30, height: 10, z: 1000020, visible: true, label: 'Volume', slider: true },
  { id: 8, kind: 'rect', left: 80, top: 0, width: 10, height: 10, z: 11, visible: true, image: 9, imageState: 'ready' },
  // Behind rectangle 2 although created after it.
  { id: 9, kind: 'rect', left: 40, top: 40, width: 20, height: 20, z: 11, visible: true, image: 1, imageState: 'ready' },
  { id: 10, kind: 'curtain', left: 0, top: 0, width: 100, height: 100, z: 1000000000, visible: true, opacity: 0 },
];
layer.apply(records);

function box(id: number) {
  const rect = layer.element(id)!.node.getBoundingClientRect();
  return [rect.left, rect.top, rect.width, rect.height].map((value) => Math.round(value * 100) / 100);
}

// The topmost OSD element at a point, as painted (every element takes the
// pointer for this question only).
function topmost(x: number, y: number): string | null {
  const probe = document.createElement('style');
  probe.textContent = '#osd-layer * { pointer-events: auto !important; } #osd-layer .osd-curtain { pointer-events: none !important; }';
  document.head.append(probe);
  const found = document.elementFromPoint(x, y)?.closest('[data-osd-id]') as HTMLElement | null;
  probe.remove();
  return found?.dataset.osdId ?? null;
}

Object.assign(window, {
  osdPage: {
    box,
    topmost,
    sent: () => sent,
    apply: (next: OsdRecord[]) => layer.apply(next),
    shown: (id: number) => getComputedStyle(layer.element(id)!.node).display !== 'none',
    style: (id: number, name: string) => getComputedStyle(layer.element(id)!.node).getPropertyValue(name),
    imageLoaded: (id: number) => {
      const image = layer.element(id)!.node as HTMLImageElement;
      return image.complete && image.naturalWidth === 2 && image.src.startsWith('blob:');
    },
    imageState: (id: number) => layer.element(id)!.node.getAttribute('data-image-state'),
  },
});
