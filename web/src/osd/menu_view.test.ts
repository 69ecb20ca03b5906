import assert from 'node:assert/strict';
import { test } from 'node:test';
import type { MenuActionName, MenuActionResult, MenuItem, MenuMessage, MenuMotion, MenuOpened, MenuPort } from './menu_core';
import { MENU_TICK_MS, MenuView, type MenuClock } from './menu_view';

// Just enough of the DOM for the view: elements with style, attributes,
// children and listeners.
class FakeElement {
  className = '';
  textContent = '';
  hidden = false;
  style: Record<string, string> = {};
  dataset: Record<string, string> = {};
  attributes = new Map<string, string>();
  children: FakeElement[] = [];
  parent: FakeElement | null = null;
  listeners = new Map<string, (() => void)[]>();
  constructor(readonly tagName: string) {}
  setAttribute(name: string, value: string) {
    this.attributes.set(name, value);
  }
  getAttribute(name: string) {
    return this.attributes.get(name) ?? null;
  }
  append(...children: FakeElement[]) {
    for (const child of children) {
      child.parent = this;
      this.children.push(child);
    }
  }
  prepend(child: FakeElement) {
    child.parent = this;
    this.children.unshift(child);
  }
  remove() {
    if (!this.parent) return;
    this.parent.children = this.parent.children.filter((child) => child !== this);
    this.parent = null;
  }
  addEventListener(type: string, listener: () => void) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  click() {
    for (const listener of this.listeners.get('click') ?? []) listener();
  }
  all(): FakeElement[] {
    return [this, ...this.children.flatMap((child) => child.all())];
  }
}

class FakeDocument {
  keyListeners: ((event: { key: string; preventDefault(): void }) => void)[] = [];
  createElement(tag: string) {
    return new FakeElement(tag);
  }
  addEventListener(type: string, listener: (event: { key: string; preventDefault(): void }) => void) {
    if (type === 'keydown') this.keyListeners.push(listener);
  }
  removeEventListener(_type: string, listener: unknown) {
    this.keyListeners = this.keyListeners.filter((entry) => entry !== listener);
  }
  press(key: string) {
    for (const listener of [...this.keyListeners]) listener({ key, preventDefault() {} });
  }
}

// A clock the test moves by hand.
class FakeClock implements MenuClock {
  now = 0;
  private timers: { at: number; every: number; task: () => void; live: boolean }[] = [];
  every(ms: number, task: () => void) {
    const timer = { at: this.now + ms, every: ms, task, live: true };
    this.timers.push(timer);
    return () => (timer.live = false);
  }
  after(ms: number, task: () => void) {
    this.timers.push({ at: this.now + ms, every: 0, task, live: true });
  }
  advance(ms: number) {
    const end = this.now + ms;
    for (;;) {
      const due = this.timers.filter((t) => t.live && t.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      this.now = due.at;
      if (due.every > 0) due.at += due.every;
      else due.live = false;
      due.task();
    }
    this.now = end;
  }
}

function item(label: string, command: number): MenuItem {
  const image = { pack: 'frontend', id: command };
  return { width: 0.3, height: 0.3, depth: 3, active: image, disabled: image, command, label };
}

const opened: MenuOpened = {
  items: [item('Career', 1), item('Race', 2), item('Garage', 3), item('Options', 4), item('Quit', 5)],
  selected: 2,
  spacing: 0.6,
  y: 0,
  speed: 1,
  version: 'v2.3.1',
};

// The preview's side, recording the calls, moving the selection as the scripts would.
class FakePort implements MenuPort {
  calls: string[] = [];
  selected = 2;
  primaryMotions: MenuMotion[] = [];
  cleanupMotions: MenuMotion[] = [];
  failOn: string | null = null;
  message: MenuMessage = { text: '', color: 0xff000000 };
  action(action: MenuActionName): MenuActionResult {
    this.calls.push(action);
    if (this.failOn === action) throw new Error('Missing Java field Gates.slider');
    if (action === 'left') this.selected = Math.max(0, this.selected - 1);
    if (action === 'right') this.selected = Math.min(4, this.selected + 1);
    return { selected: this.selected, command: action === 'select' ? this.selected + 1 : null };
  }
  primary() {
    return this.primaryMotions;
  }
  cleanup() {
    this.calls.push('cleanup');
    return this.cleanupMotions;
  }
  tick() {
    this.calls.push('tick');
    return this.message;
  }
  close() {
    this.calls.push('close');
  }
}

function openView(port: FakePort) {
  const doc = new FakeDocument();
  const body = new FakeElement('body');
  const clock = new FakeClock();
  const events: string[] = [];
  const view = new MenuView(
    doc as unknown as Document,
    body as unknown as HTMLElement,
    port,
    opened,
    {
      reported: (chosen, command) => events.push(`chose ${chosen.label} ${command}`),
      closed: () => events.push('closed'),
      failed: (message) => events.push(`failed ${message}`),
    },
    clock,
  );
  const buttons = () => body.all().filter((element) => element.className === 'menu-item');
  const current = () => buttons().find((button) => button.getAttribute('aria-current') === 'true')?.getAttribute('aria-label');
  return { doc, body, clock, events, view, buttons, current };
}

test('five item buttons; a move during the glide is ignored; Enter reports the chosen command', () => {
  const port = new FakePort();
  const { doc, clock, events, buttons, current } = openView(port);
  assert.equal(buttons().length, 5);
  assert.equal(current(), 'Garage');
  doc.press('ArrowRight');
  doc.press('ArrowRight'); // still gliding: 160 ms at speed 1
  assert.equal(current(), 'Options');
  clock.advance(160);
  doc.press('ArrowRight');
  clock.advance(160);
  assert.equal(current(), 'Quit');
  doc.press('Enter');
  assert.deepEqual(events, ['chose Quit 5']);
  assert.deepEqual(port.calls.filter((call) => call !== 'tick'), ['right', 'right', 'select']);
  // Clicking an item two places away moves by two.
  buttons()[2]!.click();
  assert.deepEqual(port.calls.filter((call) => call !== 'tick').slice(3), ['left', 'left']);
  assert.equal(current(), 'Garage');
});

test('the scripts tick every 10 ms while idle and the message follows them', () => {
  const port = new FakePort();
  const { body, clock } = openView(port);
  clock.advance(MENU_TICK_MS * 5);
  assert.equal(port.calls.filter((call) => call === 'tick').length, 5);
  port.message = { text: 'Press Enter', color: 0x80e8a317 };
  clock.advance(MENU_TICK_MS);
  const message = body.all().find((element) => element.className.includes('menu-message'))!;
  assert.equal(message.textContent, 'Press Enter');
  assert.equal(message.style.color, '#e8a317');
  assert.equal(Number(message.style.opacity).toFixed(3), (0x80 / 255).toFixed(3));
});

test('primary motions hide the arrows and title until they have played', () => {
  const port = new FakePort();
  port.primaryMotions = [{ target: 'logo', operation: 'runAnimation', speed: 0.03, steps: 10, direction: 1, axis: 'X' }];
  const { body, clock } = openView(port);
  const arrows = body.all().find((element) => element.className === 'menu-arrows')!;
  assert.equal(arrows.hidden, true);
  clock.advance(159);
  assert.equal(arrows.hidden, true);
  clock.advance(1);
  assert.equal(arrows.hidden, false);
});

test('Escape plays the cleanup motions, then closes; a failure closes at once with its message', () => {
  const port = new FakePort();
  port.cleanupMotions = [{ target: 'center_line', operation: 'runAnimation', speed: 0.05, steps: 5, direction: 1, axis: 'Y' }];
  const { doc, body, clock, events } = openView(port);
  doc.press('Escape');
  doc.press('ArrowLeft'); // ignored while leaving
  assert.equal(body.children.length, 1);
  clock.advance(80);
  assert.deepEqual(events, ['closed']);
  assert.equal(body.children.length, 0);
  assert.deepEqual(port.calls.filter((call) => call !== 'tick'), ['cleanup', 'close']);

  const failing = new FakePort();
  failing.failOn = 'right';
  const second = openView(failing);
  second.doc.press('ArrowRight');
  assert.deepEqual(second.events, ['failed Missing Java field Gates.slider']);
  assert.equal(second.body.children.length, 0);
  assert.equal(second.doc.keyListeners.length, 0);
});
