// The page side of the OSD's 50 ms sync in the browser: 2,000 elements
// (texts, image rectangles, hit targets) of which 10 % change per tick (a
// new position, and for texts new words and colour). Two ways side by side,
// each in a fresh tab: the OSD layer applying records, and the plain way,
// the same changes written straight onto elements placed absolutely in one
// stage box. The page sets one up (?variant=layer|plain&elements=N&changing=M)
// and runs ticks on request (window.osdTicks), each followed by its frame;
// run.mjs reads the browser's own style, layout and task times around them.
import type { OsdRecord } from '../../web/src/core/game_calls';
import { OsdImages } from '../../web/src/osd/osd_images';
import { OsdLayer } from '../../web/src/osd/osd_layer';
import type { LiveOsdRecord } from '../../web/src/osd/osd_placement';

const query = new URLSearchParams(location.search);
const ELEMENTS = Number(query.get('elements') ?? 2000);
const CHANGING = Number(query.get('changing') ?? ELEMENTS / 10);
const VARIANT = query.get('variant') ?? 'layer';

// A 1 x 1 opaque PNG.
const PNG = Uint8Array.from(
  atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='),
  (c) => c.charCodeAt(0),
);

function record(id: number, tick: number): LiveOsdRecord {
  const spot = (id * 37 + tick * 11) % 1000;
  const base = { id, left: (spot % 40) * 2.4, top: Math.floor(spot / 40) * 3.8, z: 12 + (id % 7), visible: true };
  switch (id % 5) {
    case 0:
    case 1:
      return { ...base, kind: 'text', width: 0, height: 0, text: `Item ${id} / ${tick}`, align: 'left', fontPx: 15, color: (tick * 4099) & 0xffffff, opacity: 1 };
    case 2:
    case 3:
      return { ...base, kind: 'rect', width: 6, height: 3, image: 1 + (id % 8), imageState: 'ready' };
    default:
      return { ...base, kind: 'hit', width: 6, height: 3, label: `Item ${id}` };
  }
}

// The ids that change on a tick: a different tenth each time.
function changing(tick: number): number[] {
  const ids: number[] = [];
  for (let i = 0; i < CHANGING; i++) ids.push(1 + ((i * 10 + tick) % ELEMENTS));
  return ids;
}

type Apply = (records: LiveOsdRecord[]) => void;

function layerVariant(root: HTMLElement): Apply {
  const layer = new OsdLayer(root, {
    document,
    images: new OsdImages({
      pngOf: () => PNG,
      makeUrl: (png) => URL.createObjectURL(new Blob([png], { type: 'image/png' })),
      revokeUrl: (url) => URL.revokeObjectURL(url),
    }),
    sink: { pointer: () => {}, slider: () => {}, drop: () => {}, videoEnded: () => {} },
    schedule: (task) => requestAnimationFrame(task),
  });
  layer.setStage({ left: 0, top: 0, width: 1280, height: 720 });
  const all: OsdRecord[] = [];
  for (let id = 1; id <= ELEMENTS; id++) all.push(record(id, 0));
  layer.apply(all);
  return (records) => layer.apply(records);
}

function plainVariant(root: HTMLElement): Apply {
  const stage = document.createElement('div');
  Object.assign(stage.style, { position: 'absolute', left: '0px', top: '0px', width: '1280px', height: '720px', overflow: 'hidden' });
  root.append(stage);
  const url = URL.createObjectURL(new Blob([PNG], { type: 'image/png' }));
  const nodes: HTMLElement[] = [];
  for (let id = 1; id <= ELEMENTS; id++) {
    const r = record(id, 0);
    const node = document.createElement(r.kind === 'text' ? 'div' : r.kind === 'rect' ? 'img' : 'button');
    node.className = `osd-${r.kind}`;
    if (r.kind === 'rect') (node as HTMLImageElement).src = url;
    if (r.kind === 'text') node.textContent = r.text!;
    Object.assign(node.style, { position: 'absolute', left: `${r.left}%`, top: `${r.top}%`, zIndex: String(r.z) });
    if (r.kind !== 'text') Object.assign(node.style, { width: `${r.width}%`, height: `${r.height}%` });
    stage.append(node);
    nodes[id] = node;
  }
  return (records) => {
    for (const r of records) {
      const node = nodes[r.id]!;
      node.style.left = `${r.left}%`;
      node.style.top = `${r.top}%`;
      if (r.kind === 'text') {
        node.textContent = r.text!;
        node.style.color = `#${r.color!.toString(16).padStart(6, '0')}`;
      }
    }
  };
}

const apply = (VARIANT === 'plain' ? plainVariant : layerVariant)(document.getElementById('osd-layer') as HTMLElement);
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
let tick = 0;

// Runs `count` ticks, each in its own frame and followed by a frame of its
// own; answers the script time of each apply.
async function osdTicks(count: number): Promise<number[]> {
  const times: number[] = [];
  for (let i = 0; i < count; i++) {
    tick++;
    const records = changing(tick).map((id) => record(id, tick));
    await nextFrame();
    const start = performance.now();
    apply(records);
    times.push(performance.now() - start);
    await nextFrame();
  }
  return times;
}

Object.assign(window, { osdTicks, osdBenchReady: true });
