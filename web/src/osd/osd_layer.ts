// The on-screen display over the game view: a stage box placed where the
// core says, and one DOM element per OSD record inside it, created,
// updated and removed as the batches tell. Events on its hit targets and
// its video go back to the core through the sink. The layer holds no rule
// of its own: what is where, in which order and whether it shows are the
// core's (engine/ui).
import { OsdPointerKind, type OsdRecord, type OsdSliderPhase, type OsdStage } from '../core/game_calls';
import { OsdElement, type OsdElementContext } from './osd_element';
import { OsdImages } from './osd_images';
import { stageBoxOf } from './osd_placement';
import { SliderDrag, type FrameScheduler } from './slider_drag';

// Where the layer's events go (the game session's calls into the core).
export interface OsdEventSink {
  pointer(element: number, kind: OsdPointerKind): void;
  slider(element: number, phase: OsdSliderPhase, viewX: number): void;
  drop(target: number, item: number): void;
  videoEnded(element: number, failed: boolean): void;
}

export interface OsdLayerOptions {
  document: Pick<Document, 'createElement'>;
  images: OsdImages;
  sink: OsdEventSink;
  schedule: FrameScheduler;
}

export class OsdLayer {
  readonly stage: HTMLElement;
  private readonly elements = new Map<number, OsdElement>();
  private readonly drag: SliderDrag;
  private readonly context: OsdElementContext;
  // The hit target whose drag (HTML drag and drop) is under way.
  private draggedItem: number | null = null;

  // `root` covers the game view; the stage is placed inside it.
  constructor(
    readonly root: HTMLElement,
    private readonly options: OsdLayerOptions,
  ) {
    this.stage = options.document.createElement('div');
    this.stage.className = 'osd-stage';
    root.append(this.stage);
    this.drag = new SliderDrag((element, phase, x) => options.sink.slider(element, phase, x), options.schedule);
    this.context = { images: options.images, document: options.document, wire: (view) => this.wire(view) };
    // An image put together later: the elements that show it take it now.
    options.images.onSettled((image) => {
      for (const view of this.elements.values()) if (view.current?.image === image) view.update(view.current);
    });
  }

  get size(): number {
    return this.elements.size;
  }

  element(id: number): OsdElement | undefined {
    return this.elements.get(id);
  }

  setStage(stage: OsdStage): void {
    for (const [name, value] of Object.entries(stageBoxOf(stage))) this.stage.style.setProperty(name, value);
  }

  apply(records: readonly OsdRecord[]): void {
    for (const record of records) {
      const existing = this.elements.get(record.id);
      if (record.removed) {
        if (existing) this.drop(existing);
        continue;
      }
      let view = existing;
      // An id that comes back as another kind is a new element.
      if (view && view.kind !== record.kind) {
        this.drop(view);
        view = undefined;
      }
      if (!view) {
        view = new OsdElement(record.id, record.kind, this.context);
        this.elements.set(record.id, view);
        this.stage.append(view.slot);
      }
      view.update(record);
      // A slider hidden while dragged: the core has ended the drag on its
      // side, so the page forgets it without a release.
      if (this.drag.dragging === record.id && !record.visible) this.drag.cancel();
    }
  }

  dispose(): void {
    for (const view of this.elements.values()) view.remove();
    this.elements.clear();
    this.options.images.dispose();
    this.stage.remove();
  }

  private drop(view: OsdElement): void {
    if (this.drag.dragging === view.id) this.drag.cancel();
    view.remove();
    this.elements.delete(view.id);
  }

  // The view x of a pointer event: pixels from the game view's left edge.
  private viewX(event: { clientX: number }): number {
    return event.clientX - this.root.getBoundingClientRect().left;
  }

  private wire(view: OsdElement): void {
    const { node, id } = view;
    const sink = this.options.sink;
    if (view.kind === 'video') {
      node.addEventListener('ended', () => sink.videoEnded(id, false));
      node.addEventListener('error', () => sink.videoEnded(id, true));
      return;
    }
    if (view.kind !== 'hit' && view.kind !== 'decal') return;
    node.addEventListener('click', () => sink.pointer(id, OsdPointerKind.Click));
    node.addEventListener('pointerenter', () => sink.pointer(id, OsdPointerKind.Enter));
    node.addEventListener('pointerleave', () => sink.pointer(id, OsdPointerKind.Leave));
    node.addEventListener('pointerdown', (event) => {
      const pointer = event as PointerEvent;
      if (view.current?.slider !== true || pointer.button !== 0) return;
      node.setPointerCapture?.(pointer.pointerId);
      this.drag.press(id, this.viewX(pointer));
    });
    node.addEventListener('pointermove', (event) => {
      if (this.drag.dragging === id) this.drag.move(this.viewX(event as PointerEvent));
    });
    const release = (event: Event) => {
      if (this.drag.dragging === id) this.drag.release(this.viewX(event as PointerEvent));
    };
    node.addEventListener('pointerup', release);
    node.addEventListener('pointercancel', release);
    node.addEventListener('dragstart', (event) => {
      if (view.current?.dropItem !== true) return;
      this.draggedItem = id;
      (event as DragEvent).dataTransfer?.setData('text/plain', `osd:${id}`);
    });
    node.addEventListener('dragend', () => {
      this.draggedItem = null;
    });
    node.addEventListener('dragover', (event) => {
      // Accepting a drop: only drop targets, only an OSD item, not itself.
      if (view.current?.dropTarget === true && this.draggedItem !== null && this.draggedItem !== id) event.preventDefault();
    });
    node.addEventListener('drop', (event) => {
      const item = this.draggedItem;
      this.draggedItem = null;
      if (view.current?.dropTarget !== true || item === null || item === id) return;
      event.preventDefault();
      sink.drop(id, item);
    });
  }
}
