// Forwards the game page's keyboard and pointer to the core: every key
// event with its code, key and flags (the core decides what it types and
// which defaults the page suppresses), the pointer's position over the game
// view, its buttons and wheel, and the window losing the focus, which
// releases every key. The forwarder holds no rule of its own.
import { KeyFlag, type GameBatch } from '../core/game_calls';

// The core calls the forwarder makes.
export interface InputPort {
  key(code: string, key: string, flags: number): GameBatch;
  pointer(viewX: number, viewY: number, buttons: number, wheel: number): GameBatch;
  focusLost(): GameBatch;
}

// Runs a core call the way the page runs all of them (the session applies
// the batch); the call runs before `send` returns.
export type SendCall = (call: () => GameBatch) => void;

export interface KeyEventLike {
  code: string;
  key: string;
  repeat: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  isComposing: boolean;
  target: unknown;
  preventDefault(): void;
}

export interface PointerEventLike {
  clientX: number;
  clientY: number;
  buttons: number;
}

export interface WheelEventLike extends PointerEventLike {
  deltaY: number;
  deltaMode: number;
}

export interface Rect {
  left: number;
  top: number;
}

// What the forwarder needs of the page.
export interface InputPage {
  // Where the game view's top-left corner is, in client pixels.
  viewRect(): Rect;
  // Whether the 3D view has the focus (no other element of the page has it).
  viewFocused(): boolean;
  addEventListener(type: string, listener: (event: never) => void): void;
  removeEventListener(type: string, listener: (event: never) => void): void;
}

// Wheel deltas in lines or pages count as the pixels a browser scrolls for them.
const LINE_PX = 40;
const PAGE_PX = 800;

// Whether the event's target is a field that takes text (it keeps the keys).
export function isFormField(target: unknown): boolean {
  const element = target as { tagName?: unknown; isContentEditable?: unknown } | null;
  if (!element || typeof element.tagName !== 'string') return false;
  const tag = element.tagName.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || element.isContentEditable === true;
}

export function keyFlags(event: KeyEventLike, down: boolean, viewFocused: boolean): number {
  let flags = 0;
  if (down) flags |= KeyFlag.Down;
  if (event.repeat) flags |= KeyFlag.Repeat;
  if (event.ctrlKey) flags |= KeyFlag.Ctrl;
  if (event.metaKey) flags |= KeyFlag.Meta;
  if (event.altKey) flags |= KeyFlag.Alt;
  if (event.isComposing) flags |= KeyFlag.Composing;
  if (isFormField(event.target)) flags |= KeyFlag.FormField;
  if (viewFocused) flags |= KeyFlag.ViewFocus;
  return flags;
}

export function wheelPixels(event: WheelEventLike): number {
  const delta = Number.isFinite(event.deltaY) ? event.deltaY : 0;
  if (event.deltaMode === 1) return delta * LINE_PX;
  if (event.deltaMode === 2) return delta * PAGE_PX;
  return delta;
}

export class InputForwarder {
  private readonly listeners: [string, (event: never) => void][];

  constructor(
    private readonly page: InputPage,
    private readonly port: InputPort,
    private readonly send: SendCall,
  ) {
    this.listeners = [
      ['keydown', (event: KeyEventLike) => this.key(event, true)],
      ['keyup', (event: KeyEventLike) => this.key(event, false)],
      ['pointermove', (event: PointerEventLike) => this.pointer(event, 0)],
      ['pointerdown', (event: PointerEventLike) => this.pointer(event, 0)],
      ['pointerup', (event: PointerEventLike) => this.pointer(event, 0)],
      ['wheel', (event: WheelEventLike) => this.pointer(event, wheelPixels(event))],
      ['blur', () => this.send(() => this.port.focusLost())],
    ];
    for (const [type, listener] of this.listeners) page.addEventListener(type, listener);
  }

  dispose(): void {
    for (const [type, listener] of this.listeners) this.page.removeEventListener(type, listener);
  }

  private key(event: KeyEventLike, down: boolean): void {
    const flags = keyFlags(event, down, this.page.viewFocused());
    let prevent = false;
    this.send(() => {
      const batch = this.port.key(event.code, event.key, flags);
      prevent = batch.preventKey === true;
      return batch;
    });
    if (prevent) event.preventDefault();
  }

  private pointer(event: PointerEventLike, wheel: number): void {
    const rect = this.page.viewRect();
    this.send(() => this.port.pointer(event.clientX - rect.left, event.clientY - rect.top, event.buttons, wheel));
  }
}

// The page's window as the forwarder's source of events, over the game view's canvas.
export function windowInputPage(view: HTMLElement): InputPage {
  return {
    viewRect: () => view.getBoundingClientRect(),
    viewFocused: () => document.activeElement === null || document.activeElement === document.body || document.activeElement === view,
    addEventListener: (type, listener) => window.addEventListener(type, listener as EventListener),
    removeEventListener: (type, listener) => window.removeEventListener(type, listener as EventListener),
  };
}
