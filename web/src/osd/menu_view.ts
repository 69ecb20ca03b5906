// The main menu preview's view: an on-screen layer of its own over the
// whole window, drawn from what the core's preview recorded (the sliding
// menu's items, the motions of the menu's visuals, the message of each
// tick). The arrow buttons and keys move through the items, Enter or a
// click on the selected item chooses it, Escape leaves. Every rule of the
// menu is the scripts' (through MenuPort); the view only lays out and animates.
import type { MenuImage, MenuItem, MenuMotion, MenuOpened, MenuPort } from './menu_core';
import { VisualMotion, box, glideMs, placeItems, stageX, stageY, type Box } from './menu_layout';

export interface MenuViewHooks {
  // The menu executed an item's command.
  reported(item: MenuItem, command: number): void;
  // The view has closed (Escape, after the cleanup motions).
  closed(): void;
  // The preview stopped with a failure; the view has closed.
  failed(message: string): void;
  // The URL of a frontend image, or null to draw the element without one.
  imageUrl?(image: MenuImage): string | null;
  // The menu video to play behind the menu, when the application serves one.
  videoUrl?: string | null;
}

export interface MenuClock {
  every(ms: number, task: () => void): () => void;
  after(ms: number, task: () => void): void;
}

const browserClock: MenuClock = {
  every: (ms, task) => {
    const timer = setInterval(task, ms);
    return () => clearInterval(timer);
  },
  after: (ms, task) => void setTimeout(task, ms),
};

export const MENU_TICK_MS = 10;
const MESSAGE_FADE_MS = 180;
const FRONTEND = 'frontend.rpk';
const BACKGROUND_IMAGE = { pack: FRONTEND, id: 49162 };
const CENTER_LINE_IMAGE = { pack: FRONTEND, id: 49167 };
const LOGO_IMAGE = { pack: FRONTEND, id: 49165 };
const SUBLOGO_IMAGE = { pack: FRONTEND, id: 49163 };
const PREVIOUS_IMAGE = { pack: FRONTEND, id: 53597 };
const NEXT_IMAGE = { pack: FRONTEND, id: 53598 };

// Every picture the view shows for a menu: its own and the items'.
export function menuImagesOf(menu: MenuOpened): MenuImage[] {
  return [
    BACKGROUND_IMAGE,
    CENTER_LINE_IMAGE,
    LOGO_IMAGE,
    SUBLOGO_IMAGE,
    PREVIOUS_IMAGE,
    NEXT_IMAGE,
    ...menu.items.flatMap((item) => [item.active, item.disabled]),
  ];
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function place(element: HTMLElement, at: Box): void {
  element.style.left = `${at.left}%`;
  element.style.top = `${at.top}%`;
  element.style.width = `${at.width}%`;
  element.style.height = `${at.height}%`;
}

export class MenuView {
  readonly root: HTMLElement;
  private readonly stage: HTMLElement;
  private readonly slider: HTMLElement;
  private readonly buttons: HTMLButtonElement[] = [];
  private readonly title: HTMLElement;
  private readonly message: HTMLElement;
  private readonly arrows: HTMLElement;
  private readonly visuals = new Map<string, HTMLElement>();
  private selected: number;
  private moving = false;
  private leaving = false;
  private closed = false;
  private messageText = '';
  private stopTicks: () => void = () => {};
  private readonly onKey = (event: KeyboardEvent) => this.key(event);

  constructor(
    private readonly doc: Document,
    parent: HTMLElement,
    private readonly port: MenuPort,
    private readonly menu: MenuOpened,
    private readonly hooks: MenuViewHooks,
    private readonly clock: MenuClock = browserClock,
  ) {
    this.selected = menu.selected;
    this.root = this.div('menu-preview');
    this.root.setAttribute('role', 'dialog');
    this.root.setAttribute('aria-label', 'Main menu preview');
    this.stage = this.div('menu-stage', this.root);
    // 1. The background, with the menu video behind everything when there is one.
    const background = this.visual('menu-background', box(0, 0, 2, 2), BACKGROUND_IMAGE);
    if (hooks.videoUrl) {
      const video = doc.createElement('video');
      video.className = 'menu-video';
      Object.assign(video, { muted: true, loop: true, autoplay: true, src: hooks.videoUrl });
      video.setAttribute('muted', '');
      video.addEventListener('playing', () => (background.style.visibility = 'hidden'));
      this.stage.prepend(video);
    }
    // 2. The first group: the centre line and the logos.
    this.visuals.set('center_line', this.visual('menu-center-line', box(0, 0, 2, 0.65), CENTER_LINE_IMAGE, 1));
    this.visuals.set('logo', this.visual('menu-logo', box(0.28, -0.72, 1.2, 0.22), LOGO_IMAGE, 2));
    this.visuals.set('sublogo', this.visual('menu-sublogo', box(0.46, -0.57, 0.33, 0.09), SUBLOGO_IMAGE, 2));
    // 3. The second group: item buttons, title, version and message.
    this.slider = this.div('menu-slider', this.stage);
    this.visuals.set('slider', this.slider);
    menu.items.forEach((item, index) => {
      const button = doc.createElement('button');
      button.className = 'menu-item';
      button.setAttribute('aria-label', item.label);
      button.textContent = item.label;
      button.addEventListener('click', () => (index === this.selected ? this.select() : this.move(index - this.selected)));
      this.slider.append(button);
      this.buttons.push(button);
    });
    this.title = this.text('menu-title', 0, 0.75, 'center', 3);
    const version = this.text('menu-version', -0.975, 0.95, 'left', 3);
    version.textContent = menu.version;
    this.message = this.text('menu-message', 0, 0.89, 'center', 3);
    // The third group: the arrows.
    this.arrows = this.div('menu-arrows', this.stage);
    this.arrow('Previous item', -0.855, PREVIOUS_IMAGE, -1);
    this.arrow('Next item', 0.855, NEXT_IMAGE, 1);
    this.layItems(0);
    parent.append(this.root);
    doc.addEventListener('keydown', this.onKey);

    // 4. The primary motions play before the arrows and the title show.
    const motions = this.guard(() => port.primary()) ?? [];
    if (motions.length > 0) {
      this.arrows.hidden = true;
      this.title.hidden = true;
    }
    this.play(motions, () => {
      this.arrows.hidden = false;
      this.title.hidden = false;
    });
    // 8. The scripts' tick while the menu is idle.
    this.stopTicks = clock.every(MENU_TICK_MS, () => this.tick());
  }

  get selection(): number {
    return this.selected;
  }

  // 5. Moves the selection by `by` items.
  move(by: number): void {
    if (this.leaving || this.moving || this.closed || by === 0) return;
    for (let i = 0; i < Math.abs(by); i++) {
      const result = this.guard(() => this.port.action(by < 0 ? 'left' : 'right'));
      if (!result) return;
      this.selected = result.selected;
    }
    const ms = glideMs(this.menu.speed);
    this.moving = true;
    this.layItems(ms);
    this.showMessage('', 0xff000000);
    this.clock.after(ms, () => (this.moving = false));
  }

  // 6. Chooses the selected item.
  select(): void {
    if (this.leaving || this.closed) return;
    const result = this.guard(() => this.port.action('select'));
    if (!result) return;
    this.selected = result.selected;
    const item = this.menu.items[result.selected];
    if (result.command !== null && item) this.hooks.reported(item, result.command);
  }

  // 7. Leaves: the cleanup motions play, then the view closes.
  leave(): void {
    if (this.leaving || this.closed) return;
    this.leaving = true;
    this.stopTicks();
    const motions = this.guard(() => this.port.cleanup());
    if (!motions) return;
    this.play(motions, () => {
      if (this.closed) return;
      this.guard(() => this.port.close());
      if (this.closed) return;
      this.dispose();
      this.hooks.closed();
    });
  }

  dispose(): void {
    if (this.closed) return;
    this.closed = true;
    this.stopTicks();
    this.doc.removeEventListener('keydown', this.onKey);
    this.root.remove();
  }

  private key(event: KeyboardEvent): void {
    const actions: Record<string, () => void> = {
      ArrowLeft: () => this.move(-1),
      ArrowRight: () => this.move(1),
      Enter: () => this.select(),
      Escape: () => this.leave(),
    };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  }

  private tick(): void {
    if (this.moving || this.leaving || this.closed) return;
    const message = this.guard(() => this.port.tick());
    if (message) this.showMessage(message.text, message.color);
  }

  private showMessage(text: string, color: number): void {
    const alpha = ((color >>> 24) & 0xff) / 255;
    this.message.style.color = `#${(color & 0xffffff).toString(16).padStart(6, '0')}`;
    this.message.style.opacity = String(alpha);
    if (text === this.messageText) return;
    this.messageText = text;
    this.message.textContent = text;
    this.message.animate?.([{ opacity: 0 }, { opacity: alpha }], { duration: MESSAGE_FADE_MS, easing: 'ease-out' });
  }

  private layItems(glide: number): void {
    const places = placeItems(this.menu.items, this.selected, this.menu.spacing, this.menu.y);
    places.forEach((at, index) => {
      const button = this.buttons[index]!;
      button.style.transition = glide > 0 ? `left ${glide}ms ease-out, top ${glide}ms ease-out, width ${glide}ms ease-out, height ${glide}ms ease-out` : '';
      place(button, at);
      button.style.zIndex = String(at.depth + 10);
      button.hidden = !at.visible;
      button.setAttribute('aria-current', at.selected ? 'true' : 'false');
      this.paint(button, at.image);
    });
    this.title.textContent = this.menu.items[this.selected]?.label ?? '';
  }

  // Plays every element's motions one after the other, elements side by side; `done` once all have played.
  private play(motions: MenuMotion[], done: () => void): void {
    const byTarget = new Map<string, MenuMotion[]>();
    for (const motion of motions) {
      if (!this.visuals.has(motion.target)) continue;
      byTarget.set(motion.target, [...(byTarget.get(motion.target) ?? []), motion]);
    }
    let longest = 0;
    for (const [target, list] of byTarget) {
      const element = this.visuals.get(target)!;
      const start = target === 'slider' ? { left: 0, top: 0 } : { left: parseFloat(element.style.left), top: parseFloat(element.style.top) };
      const motion = new VisualMotion(start.left, start.top);
      let at = 0;
      for (const step of list) {
        const leg = motion.next(step);
        if (!leg) continue;
        const property = leg.axis === 'X' ? 'left' : 'top';
        element.animate?.([{ [property]: `${leg.from}%` }, { [property]: `${leg.to}%` }], {
          duration: leg.durationMs,
          delay: at,
          easing: 'ease-out',
          fill: 'both',
        });
        at += leg.durationMs;
      }
      longest = Math.max(longest, at);
    }
    if (longest === 0) done();
    else this.clock.after(longest, done);
  }

  // Runs a call of the preview; a failure stops the preview and closes the view.
  private guard<T>(call: () => T): T | null {
    try {
      return call();
    } catch (error) {
      this.dispose();
      this.hooks.failed(messageOf(error));
      return null;
    }
  }

  private div(className: string, parent?: HTMLElement): HTMLElement {
    const element = this.doc.createElement('div');
    element.className = className;
    parent?.append(element);
    return element;
  }

  private visual(className: string, at: Box, image: MenuImage, depth = 0): HTMLElement {
    const element = this.div(`menu-visual ${className}`, this.stage);
    place(element, at);
    element.style.zIndex = String(depth + 10);
    this.paint(element, image);
    return element;
  }

  private text(className: string, x: number, y: number, align: 'left' | 'center', depth: number): HTMLElement {
    const element = this.div(`menu-text ${className}`, this.stage);
    element.style.left = `${stageX(x)}%`;
    element.style.top = `${stageY(y)}%`;
    element.style.zIndex = String(depth + 10);
    element.dataset.align = align;
    return element;
  }

  private arrow(label: string, x: number, image: MenuImage, by: number): void {
    const button = this.doc.createElement('button');
    button.className = 'menu-arrow';
    button.setAttribute('aria-label', label);
    button.textContent = by < 0 ? '‹' : '›';
    place(button, box(x, 0, 0.1, 0.2));
    button.style.zIndex = '14';
    this.paint(button, image);
    button.addEventListener('click', () => this.move(by));
    this.arrows.append(button);
  }

  private paint(element: HTMLElement, image: MenuImage): void {
    const url = this.hooks.imageUrl?.(image) ?? null;
    element.style.backgroundImage = url ? `url("${url}")` : '';
    // A picture replaces the element's stand-in colour (its transparent parts show what lies behind).
    element.dataset.picture = url ? 'yes' : 'no';
    element.dataset.image = `${image.pack}:${image.id}`;
  }
}
