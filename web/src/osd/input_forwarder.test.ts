import assert from 'node:assert/strict';
import { test } from 'node:test';
import type { GameBatch } from '../core/game_calls';
import { InputForwarder, isFormField, keyFlags, wheelPixels, type InputPage, type KeyEventLike } from './input_forwarder';

function batch(extra: Partial<GameBatch> = {}): GameBatch {
  return { state: 'running', console: [], render: [], files: [], ...extra };
}

class FakePage implements InputPage {
  listeners = new Map<string, (event: never) => void>();
  focused = true;
  viewRect() {
    return { left: 100, top: 50 };
  }
  viewFocused() {
    return this.focused;
  }
  addEventListener(type: string, listener: (event: never) => void) {
    this.listeners.set(type, listener);
  }
  removeEventListener(type: string, listener: (event: never) => void) {
    if (this.listeners.get(type) === listener) this.listeners.delete(type);
  }
  fire(type: string, event: unknown) {
    const listener = this.listeners.get(type);
    assert.ok(listener, `no ${type} listener`);
    (listener as (event: unknown) => void)(event);
  }
}

function keyEvent(code: string, key: string, extra: Partial<KeyEventLike> = {}): KeyEventLike & { prevented: boolean } {
  const event = {
    code,
    key,
    repeat: false,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    isComposing: false,
    target: { tagName: 'BODY' },
    prevented: false,
    preventDefault() {
      event.prevented = true;
    },
    ...extra,
  };
  return event;
}

test('key flags carry the press, repeat, modifiers, composition, form field and view focus', () => {
  const cases: [Partial<KeyEventLike>, boolean, boolean, number][] = [
    [{}, true, false, 1],
    [{}, false, false, 0],
    [{ repeat: true }, true, false, 1 | 2],
    [{ ctrlKey: true, metaKey: true, altKey: true }, true, false, 1 | 4 | 8 | 16],
    [{ isComposing: true }, true, false, 1 | 32],
    [{ target: { tagName: 'input' } }, true, false, 1 | 64],
    [{ target: { tagName: 'DIV', isContentEditable: true } }, false, false, 64],
    [{}, true, true, 1 | 128],
  ];
  for (const [extra, down, focused, flags] of cases) {
    assert.equal(keyFlags(keyEvent('KeyA', 'a', extra), down, focused), flags, JSON.stringify(extra));
  }
  assert.equal(isFormField(null), false);
  assert.equal(isFormField({ tagName: 'TEXTAREA' }), true);
  assert.equal(isFormField({ tagName: 'SELECT' }), true);
  assert.equal(isFormField({ tagName: 'CANVAS' }), false);
});

test('wheel deltas become pixels whatever their unit', () => {
  const at = { clientX: 0, clientY: 0, buttons: 0 };
  assert.equal(wheelPixels({ ...at, deltaY: 120, deltaMode: 0 }), 120);
  assert.equal(wheelPixels({ ...at, deltaY: 3, deltaMode: 1 }), 120);
  assert.equal(wheelPixels({ ...at, deltaY: -1, deltaMode: 2 }), -800);
  assert.equal(wheelPixels({ ...at, deltaY: Number.NaN, deltaMode: 0 }), 0);
});

test('keys go to the core and its answer decides whether the default is suppressed', () => {
  const page = new FakePage();
  const calls: string[] = [];
  const port = {
    key: (code: string, key: string, flags: number) => {
      calls.push(`key ${code} ${key} ${flags}`);
      return batch(code === 'Space' ? { preventKey: true } : {});
    },
    pointer: () => batch(),
    focusLost: () => batch(),
  };
  const applied: GameBatch[] = [];
  new InputForwarder(page, port, (call) => applied.push(call()));
  const space = keyEvent('Space', ' ');
  page.fire('keydown', space);
  const letter = keyEvent('KeyA', 'a');
  page.focused = false;
  page.fire('keyup', letter);
  assert.deepEqual(calls, ['key Space   129', 'key KeyA a 0']);
  assert.equal(space.prevented, true);
  assert.equal(letter.prevented, false);
  assert.equal(applied.length, 2, 'every batch goes to the session');
});

test('the pointer is sent in view pixels with its buttons and wheel; blur releases the keys; dispose stops', () => {
  const page = new FakePage();
  const calls: string[] = [];
  const port = {
    key: () => batch(),
    pointer: (x: number, y: number, buttons: number, wheel: number) => {
      calls.push(`pointer ${x} ${y} ${buttons} ${wheel}`);
      return batch();
    },
    focusLost: () => {
      calls.push('focus lost');
      return batch();
    },
  };
  const forwarder = new InputForwarder(page, port, (call) => void call());
  page.fire('pointermove', { clientX: 150, clientY: 80, buttons: 0 });
  page.fire('pointerdown', { clientX: 150, clientY: 80, buttons: 1 });
  page.fire('wheel', { clientX: 160, clientY: 90, buttons: 0, deltaY: 2, deltaMode: 1 });
  page.fire('blur', {});
  assert.deepEqual(calls, ['pointer 50 30 0 0', 'pointer 50 30 1 0', 'pointer 60 40 0 80', 'focus lost']);
  forwarder.dispose();
  assert.equal(page.listeners.size, 0);
});
