import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import type { OsdRecord } from '../core/game_calls';
import { asDom, FakeElement, fakeDocument } from './fake_dom';
import { OsdImages } from './osd_images';
import { OsdLayer, type OsdEventSink } from './osd_layer';
import type { LiveOsdRecord } from './osd_placement';

type Sent = (string | number | boolean)[];

// A composition the test ends when it says: resolve with a URL or fail.
type PendingCompose = { color: number; alpha: number; resolve(url: string): void; reject(error: Error): void };

function setUp(pngs: Record<number, Uint8Array<ArrayBuffer> | string> = {}, alphas: Record<number, Uint8Array<ArrayBuffer>> = {}) {
  const root = new FakeElement('div');
  root.left = 40;
  const sent: Sent[] = [];
  const asked: number[] = [];
  const revoked: string[] = [];
  const frames: (() => void)[] = [];
  const composing: PendingCompose[] = [];
  const sink: OsdEventSink = {
    pointer: (element, kind) => sent.push(['pointer', element, kind]),
    slider: (element, phase, x) => sent.push(['slider', element, phase, x]),
    drop: (target, item) => sent.push(['drop', target, item]),
    videoEnded: (element, failed) => sent.push(['video', element, failed]),
  };
  const images = new OsdImages({
    pngOf: (image) => {
      asked.push(image);
      const png = pngs[image];
      if (png === undefined || typeof png === 'string') throw new Error(png ?? `no image ${image}`);
      return png;
    },
    alphaOf: (image) => alphas[image] ?? new Uint8Array(0),
    makeUrl: (png) => `blob:png-${png.length}`,
    composeUrl: (color, alpha) =>
      new Promise<string>((resolve, reject) => composing.push({ color: color.length, alpha: alpha.length, resolve, reject })),
    revokeUrl: (url) => revoked.push(url),
  });
  const layer = new OsdLayer(asDom<HTMLElement>(root), {
    document: asDom<Document>(fakeDocument),
    images,
    sink,
    schedule: (task) => frames.push(task),
  });
  const node = (id: number) => asDom<FakeElement>(layer.element(id)?.node);
  const runFrames = () => frames.splice(0).forEach((task) => task());
  return { root, layer, sent, asked, revoked, node, runFrames, composing };
}

function rec(fields: Partial<LiveOsdRecord> & Pick<LiveOsdRecord, 'id' | 'kind'>): LiveOsdRecord {
  return { left: 10, top: 20, width: 30, height: 40, z: 12, visible: true, ...fields };
}

const style = (node: FakeElement, name: string) => node.style.getPropertyValue(name);

describe('OSD layer: placement', () => {
  const cases: { name: string; record: LiveOsdRecord; expect: Record<string, string> }[] = [
    {
      name: 'an image rectangle takes its box in percent of the stage and its z',
      record: rec({ id: 1, kind: 'rect', left: 0, top: 0, width: 100, height: 100, z: 1000012 }),
      expect: { left: '0cqw', top: '0cqh', width: '100cqw', height: '100cqh', 'z-index': '1000012', display: '' },
    },
    {
      name: 'a hidden element is not displayed',
      record: rec({ id: 2, kind: 'hit', visible: false }),
      expect: { left: '10cqw', width: '30cqw', display: 'none' },
    },
    {
      name: 'a text of zero size is as large as its content, left-aligned from its point',
      record: rec({ id: 3, kind: 'text', width: 0, height: 0, align: 'left', text: 'A' }),
      expect: { left: '10cqw', top: '20cqh', width: 'auto', height: 'auto', transform: '', 'text-align': 'left' },
    },
    {
      name: 'a centred text of zero size is centred on its point',
      record: rec({ id: 4, kind: 'text', width: 0, height: 0, align: 'center', text: 'A' }),
      expect: { width: 'auto', transform: 'translateX(-50%)', 'text-align': 'center' },
    },
    {
      name: 'a right-aligned text of zero size ends at its point',
      record: rec({ id: 5, kind: 'text', width: 0, height: 0, align: 'right', text: 'A' }),
      expect: { transform: 'translateX(-100%)', 'text-align': 'right' },
    },
    {
      name: 'a sized text aligns inside its box',
      record: rec({ id: 6, kind: 'text', width: 50, height: 10, align: 'right', text: 'A' }),
      expect: { width: '50cqw', height: '10cqh', transform: '', 'text-align': 'right' },
    },
    {
      name: 'numbers the core wrote as null count as 0',
      record: rec({ id: 7, kind: 'rect', left: null as unknown as number, z: null as unknown as number }),
      expect: { left: '0cqw', 'z-index': '0' },
    },
  ];
  for (const { name, record, expect } of cases) {
    test(name, () => {
      const { layer, node } = setUp();
      layer.apply([record]);
      for (const [property, value] of Object.entries(expect)) {
        assert.equal(style(node(record.id), property), value, `${property} of ${name}`);
      }
    });
  }

  test('elements are made by kind inside the stage, and the stage is placed in pixels', () => {
    const { root, layer, node } = setUp();
    layer.setStage({ left: 0, top: 218.75, width: 1000, height: 562.5 });
    layer.apply([
      rec({ id: 1, kind: 'text', text: 'x' }),
      rec({ id: 2, kind: 'rect' }),
      rec({ id: 3, kind: 'hit', label: 'Options' }),
      rec({ id: 4, kind: 'decal', label: 'Select decal' }),
      rec({ id: 5, kind: 'video', src: '/api/game/video?path=a.webm' }),
      rec({ id: 6, kind: 'curtain', opacity: 0.5 }),
    ]);
    const stage = root.children[0]!;
    assert.deepEqual(
      [stage.style.getPropertyValue('top'), stage.style.getPropertyValue('width'), stage.style.getPropertyValue('height')],
      ['218.75px', '1000px', '562.5px'],
    );
    assert.deepEqual(
      stage.children.map((slot) => `${slot.className}>${slot.children[0]!.tagName}.${slot.children[0]!.className}#${slot.children[0]!.dataset.osdId}`),
      ['div', 'img', 'button', 'button', 'video', 'div'].map(
        (tag, i) => `osd-slot>${tag}.osd-${['text', 'rect', 'hit', 'decal', 'video', 'curtain'][i]}#${i + 1}`,
      ),
    );
    assert.equal(node(3).type, 'button');
    assert.equal(node(3).getAttribute('aria-label'), 'Options');
    assert.equal(node(4).children[0]?.tagName, 'img');
    assert.equal(style(node(6), 'opacity'), '0.5');
  });
});

describe('OSD layer: texts', () => {
  test('a text shows its words, size, colour and opacity, and its label margin while marked', () => {
    const { layer, node } = setUp();
    layer.apply([rec({ id: 9, kind: 'text', text: 'Start race', fontPx: 24, color: 0xff0000, opacity: 0.502, labelMargin: true })]);
    const text = node(9);
    assert.equal(text.textContent, 'Start race');
    assert.deepEqual(
      [style(text, 'font-size'), style(text, 'color'), style(text, 'opacity')],
      ['24px', '#ff0000', '0.502'],
    );
    assert.ok(text.classList.contains('osd-label-margin'));
    layer.apply([rec({ id: 9, kind: 'text', text: 'Quit', fontPx: 15, color: 0x0000ff, labelMargin: false })]);
    assert.equal(text.textContent, 'Quit');
    assert.deepEqual([style(text, 'font-size'), style(text, 'color'), style(text, 'opacity')], ['15px', '#0000ff', '1']);
    assert.ok(!text.classList.contains('osd-label-margin'));
  });

  test('colours keep their low 24 bits and opacity stays within 0..1', () => {
    const { layer, node } = setUp();
    layer.apply([rec({ id: 1, kind: 'text', text: 'a', color: 0x80001020, opacity: 7 })]);
    assert.equal(style(node(1), 'color'), '#001020');
    assert.equal(style(node(1), 'opacity'), '1');
    layer.apply([rec({ id: 1, kind: 'text', text: 'a', opacity: -1 })]);
    assert.equal(style(node(1), 'opacity'), '0');
  });
});

describe('OSD layer: updates and removal', () => {
  test('a record that changes nothing writes nothing; one change writes one property', () => {
    const { layer, node } = setUp();
    const first = rec({ id: 1, kind: 'text', text: 'a', fontPx: 10 });
    layer.apply([first]);
    const text = node(1);
    const writes = text.style.writes;
    layer.apply([{ ...first }]);
    assert.equal(text.style.writes, writes);
    layer.apply([{ ...first, top: 55 }]);
    assert.equal(text.style.writes, writes + 1);
    assert.equal(style(text, 'top'), '55cqh');
  });

  test('removal takes the element out; an unknown removal is ignored; a new kind is a new element', () => {
    const { layer, root, node } = setUp();
    layer.apply([rec({ id: 1, kind: 'text', text: 'a' }), rec({ id: 2, kind: 'rect' })]);
    const stage = root.children[0]!;
    layer.apply([{ id: 1, removed: true }, { id: 77, removed: true } as OsdRecord]);
    assert.equal(layer.size, 1);
    assert.deepEqual(stage.children.map((slot) => slot.children[0]!.dataset.osdId), ['2']);
    layer.apply([rec({ id: 2, kind: 'hit', label: 'b' })]);
    assert.equal(node(2).tagName, 'button');
    assert.equal(stage.children.length, 1);
  });

  test('dispose empties the stage and frees the images', () => {
    const { layer, root, revoked } = setUp({ 5: new Uint8Array(3) });
    layer.apply([rec({ id: 1, kind: 'rect', image: 5, imageState: 'ready' })]);
    layer.dispose();
    assert.equal(root.children.length, 0);
    assert.equal(layer.size, 0);
    assert.deepEqual(revoked, ['blob:png-3']);
  });
});

describe('OSD layer: images', () => {
  test('an image is asked of the core once, when ready, and shared by every element that shows it', () => {
    const { layer, node, asked } = setUp({ 3: new Uint8Array(8) });
    layer.apply([rec({ id: 1, kind: 'rect', image: 3, imageState: 'loading' })]);
    assert.deepEqual(asked, []);
    assert.equal(node(1).getAttribute('src'), null);
    assert.equal(node(1).getAttribute('data-image-state'), 'loading');
    layer.apply([
      rec({ id: 1, kind: 'rect', image: 3, imageState: 'ready' }),
      rec({ id: 2, kind: 'decal', image: 3, imageState: 'ready', label: 'Select decal' }),
    ]);
    layer.apply([rec({ id: 1, kind: 'rect', image: 3, imageState: 'ready', left: 1 })]);
    assert.deepEqual(asked, [3]);
    assert.equal(node(1).src, 'blob:png-8');
    assert.equal(node(2).children[0]!.src, 'blob:png-8');
    assert.equal(node(1).getAttribute('data-image-state'), 'ready');
  });

  test('an image that fails or is missing shows as missing, with the message, and is not asked again', () => {
    const { layer, node, asked } = setUp({ 4: 'OSD resource frontend.rpk:4 has no sourcefile' });
    layer.apply([rec({ id: 1, kind: 'rect', image: 4, imageState: 'ready' })]);
    layer.apply([rec({ id: 2, kind: 'rect', image: 4, imageState: 'ready' })]);
    layer.apply([rec({ id: 3, kind: 'rect', image: 6, imageState: 'missing' })]);
    assert.deepEqual(asked, [4]);
    for (const id of [1, 2, 3]) assert.equal(node(id).getAttribute('data-image-state'), 'missing');
    assert.equal(node(1).getAttribute('title'), 'OSD resource frontend.rpk:4 has no sourcefile');
    assert.equal(node(1).getAttribute('src'), null);
  });

  test('switching to another image or to none replaces the picture', () => {
    const { layer, node } = setUp({ 3: new Uint8Array(8), 4: new Uint8Array(2) });
    layer.apply([rec({ id: 1, kind: 'rect', image: 3, imageState: 'ready' })]);
    layer.apply([rec({ id: 1, kind: 'rect', image: 4, imageState: 'ready' })]);
    assert.equal(node(1).src, 'blob:png-2');
    layer.apply([rec({ id: 1, kind: 'rect', image: 0 })]);
    assert.equal(node(1).getAttribute('src'), null);
    assert.equal(node(1).getAttribute('data-image-state'), 'none');
  });
});

describe('OSD layer: images with a separate alpha image', () => {
  const settled = () => new Promise((resolve) => setImmediate(resolve));

  test('the colour and alpha images are put together once; the elements show the result when it is ready', async () => {
    const { layer, node, asked, composing } = setUp({ 3: new Uint8Array(8) }, { 3: new Uint8Array(5) });
    layer.apply([
      rec({ id: 1, kind: 'rect', image: 3, imageState: 'ready' }),
      rec({ id: 2, kind: 'decal', image: 3, imageState: 'ready', label: 'Select decal' }),
    ]);
    assert.deepEqual(asked, [3]);
    assert.deepEqual(
      composing.map(({ color, alpha }) => [color, alpha]),
      [[8, 5]],
    );
    assert.equal(node(1).getAttribute('data-image-state'), 'loading');
    assert.equal(node(1).getAttribute('src'), null);
    composing[0]!.resolve('blob:composed');
    await settled();
    assert.equal(node(1).src, 'blob:composed');
    assert.equal(node(2).children[0]!.src, 'blob:composed');
    assert.equal(node(1).getAttribute('data-image-state'), 'ready');
    layer.apply([rec({ id: 3, kind: 'rect', image: 3, imageState: 'ready' })]);
    assert.equal(node(3).src, 'blob:composed');
    assert.equal(composing.length, 1);
  });

  test('a composition that fails shows as missing with its message', async () => {
    const { layer, node, composing } = setUp({ 3: new Uint8Array(8) }, { 3: new Uint8Array(5) });
    layer.apply([rec({ id: 1, kind: 'rect', image: 3, imageState: 'ready' })]);
    composing[0]!.reject(new Error('The source image could not be decoded.'));
    await settled();
    assert.equal(node(1).getAttribute('data-image-state'), 'missing');
    assert.equal(node(1).getAttribute('title'), 'The source image could not be decoded.');
  });

  test('a composition that ends after dispose frees its URL and shows nothing', async () => {
    const { layer, revoked, composing } = setUp({ 3: new Uint8Array(8) }, { 3: new Uint8Array(5) });
    layer.apply([rec({ id: 1, kind: 'rect', image: 3, imageState: 'ready' })]);
    layer.dispose();
    composing[0]!.resolve('blob:late');
    await settled();
    assert.deepEqual(revoked, ['blob:late']);
    assert.equal(layer.size, 0);
  });
});

describe('OSD layer: events back to the core', () => {
  test('click, enter and leave of a hit target are sent with its id', () => {
    const { layer, node, sent } = setUp();
    layer.apply([rec({ id: 8, kind: 'hit', label: 'Start' }), rec({ id: 9, kind: 'text', text: 'x' })]);
    node(8).fire('pointerenter');
    node(8).fire('click');
    node(8).fire('pointerleave');
    node(9).fire('click');
    assert.deepEqual(sent, [
      ['pointer', 8, 1],
      ['pointer', 8, 0],
      ['pointer', 8, 2],
    ]);
  });

  test('a slider drag captures the pointer and sends press, the latest pending move per frame, and release in view pixels', () => {
    const { layer, node, sent, runFrames } = setUp();
    layer.apply([rec({ id: 5, kind: 'hit', slider: true, label: 'Volume' })]);
    const slider = node(5);
    slider.fire('pointerdown', { button: 0, pointerId: 3, clientX: 140 });
    assert.deepEqual(slider.captured, [3]);
    for (const x of [150, 160, 170]) slider.fire('pointermove', { clientX: x });
    runFrames();
    slider.fire('pointermove', { clientX: 200 });
    runFrames();
    runFrames();
    slider.fire('pointermove', { clientX: 210 });
    slider.fire('pointerup', { clientX: 220 });
    runFrames();
    slider.fire('pointermove', { clientX: 230 });
    runFrames();
    // The root's left edge is at 40: x 140 is view x 100.
    assert.deepEqual(sent, [
      ['slider', 5, 0, 100],
      ['slider', 5, 1, 130],
      ['slider', 5, 1, 160],
      ['slider', 5, 2, 180],
    ]);
  });

  test('only the primary button on a slider drags; plain hit targets never do', () => {
    const { layer, node, sent, runFrames } = setUp();
    layer.apply([rec({ id: 5, kind: 'hit', slider: true }), rec({ id: 6, kind: 'hit' })]);
    node(5).fire('pointerdown', { button: 2, pointerId: 1, clientX: 50 });
    node(6).fire('pointerdown', { button: 0, pointerId: 1, clientX: 50 });
    node(6).fire('pointermove', { clientX: 60 });
    runFrames();
    node(6).fire('pointerup', { clientX: 60 });
    assert.deepEqual(sent, []);
  });

  test('a slider hidden or removed while dragged ends the drag without a release', () => {
    const { layer, node, sent, runFrames } = setUp();
    const slider = rec({ id: 5, kind: 'hit', slider: true });
    layer.apply([slider]);
    node(5).fire('pointerdown', { button: 0, pointerId: 1, clientX: 50 });
    node(5).fire('pointermove', { clientX: 60 });
    layer.apply([{ ...slider, visible: false }]);
    runFrames();
    node(5).fire('pointerup', { clientX: 70 });
    node(5).fire('pointerdown', { button: 0, pointerId: 1, clientX: 80 });
    layer.apply([{ id: 5, removed: true }]);
    runFrames();
    assert.deepEqual(sent, [
      ['slider', 5, 0, 10],
      ['slider', 5, 0, 40],
    ]);
  });

  test('an item dropped on a drop target is sent as (target, item); other drops are refused', () => {
    const { layer, node, sent } = setUp();
    layer.apply([
      rec({ id: 1, kind: 'hit', dropItem: true }),
      rec({ id: 2, kind: 'hit', dropTarget: true }),
      rec({ id: 3, kind: 'hit' }),
      rec({ id: 4, kind: 'decal', dropTarget: true, dropItem: true }),
    ]);
    assert.equal(node(1).getAttribute('draggable'), 'true');
    assert.equal(node(3).getAttribute('draggable'), null);
    node(1).fire('dragstart', { dataTransfer: { setData: () => {} } });
    assert.equal(node(3).fire('dragover').defaultPrevented, false);
    assert.equal(node(2).fire('dragover').defaultPrevented, true);
    node(2).fire('drop');
    // Not an item: nothing is dragged.
    node(3).fire('dragstart', { dataTransfer: { setData: () => {} } });
    node(2).fire('drop');
    // An item never drops on itself.
    node(4).fire('dragstart', { dataTransfer: { setData: () => {} } });
    assert.equal(node(4).fire('dragover').defaultPrevented, false);
    node(4).fire('drop');
    assert.deepEqual(sent, [['drop', 2, 1]]);
  });
});

describe('OSD layer: the background video', () => {
  test('it plays muted and automatically, loops when asked, and reports its end or failure', () => {
    const { layer, node, sent } = setUp();
    layer.apply([rec({ id: 4, kind: 'video', src: '/api/game/video?path=video%2Fintro.webm', loop: true })]);
    const video = node(4);
    assert.deepEqual(
      [video.muted, video.autoplay, video.loop, video.src],
      [true, true, true, '/api/game/video?path=video%2Fintro.webm'],
    );
    video.fire('ended');
    video.fire('error');
    assert.deepEqual(sent, [
      ['video', 4, false],
      ['video', 4, true],
    ]);
    layer.apply([{ id: 4, removed: true }]);
    assert.ok(video.paused);
    assert.equal(video.getAttribute('src'), null);
  });
});
