// A small stand-in for the DOM, for the layer's unit tests under Node: just
// the element operations the layer uses, recording style writes and
// listeners so that a test can look at the result and fire events.

export class FakeStyle {
  readonly props = new Map<string, string>();
  writes = 0;
  setProperty(name: string, value: string): void {
    this.writes++;
    if (value === '') this.props.delete(name);
    else this.props.set(name, value);
  }
  getPropertyValue(name: string): string {
    return this.props.get(name) ?? '';
  }
}

export class FakeElement {
  readonly style = new FakeStyle();
  readonly dataset: Record<string, string> = {};
  readonly attributes = new Map<string, string>();
  readonly children: FakeElement[] = [];
  readonly classes = new Set<string>();
  readonly listeners = new Map<string, ((event: unknown) => void)[]>();
  readonly captured: number[] = [];
  parent: FakeElement | null = null;
  textContent = '';
  alt = '';
  type = '';
  muted = false;
  autoplay = false;
  playsInline = false;
  loop = false;
  paused = false;
  left = 0;

  constructor(readonly tagName: string) {}

  get className(): string {
    return [...this.classes].join(' ');
  }
  set className(value: string) {
    this.classes.clear();
    for (const name of value.split(/\s+/).filter(Boolean)) this.classes.add(name);
  }
  readonly classList = {
    toggle: (name: string, on: boolean) => (on ? this.classes.add(name) : this.classes.delete(name)),
    contains: (name: string) => this.classes.has(name),
  };

  get src(): string {
    return this.attributes.get('src') ?? '';
  }
  set src(value: string) {
    this.attributes.set('src', value);
  }

  setAttribute(name: string, value: string): void {
    this.attributes.set(name, value);
  }
  getAttribute(name: string): string | null {
    return this.attributes.get(name) ?? null;
  }
  removeAttribute(name: string): void {
    this.attributes.delete(name);
  }

  append(...nodes: FakeElement[]): void {
    for (const node of nodes) {
      node.remove();
      node.parent = this;
      this.children.push(node);
    }
  }
  remove(): void {
    if (!this.parent) return;
    this.parent.children.splice(this.parent.children.indexOf(this), 1);
    this.parent = null;
  }

  addEventListener(type: string, listener: (event: unknown) => void): void {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  // Fires `type` at this element with the given event fields.
  fire(type: string, fields: Record<string, unknown> = {}): { defaultPrevented: boolean } {
    const event = { type, defaultPrevented: false, preventDefault() { event.defaultPrevented = true; }, ...fields };
    for (const listener of this.listeners.get(type) ?? []) listener(event);
    return event;
  }

  setPointerCapture(pointerId: number): void {
    this.captured.push(pointerId);
  }
  pause(): void {
    this.paused = true;
  }
  getBoundingClientRect(): { left: number; top: number } {
    return { left: this.left, top: 0 };
  }

  // Every element below this one, depth first.
  *descendants(): Generator<FakeElement> {
    for (const child of this.children) {
      yield child;
      yield* child.descendants();
    }
  }
}

export const fakeDocument = {
  createElement: (tag: string) => new FakeElement(tag),
};

// The fake typed as the DOM the layer expects.
export function asDom<T>(value: unknown): T {
  return value as T;
}
