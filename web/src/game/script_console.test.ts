import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MAX_CONSOLE_LINES, ScriptConsole, formatConsoleLine, isConsoleToggle, type ConsoleView } from './script_console';

class RecordingView implements ConsoleView {
  shown: string[] = [];
  open: boolean | null = null;
  append(line: string): void {
    this.shown.push(line);
  }
  dropOldest(count: number): void {
    this.shown.splice(0, count);
  }
  showOpen(open: boolean): void {
    this.open = open;
  }
}

test('console lines carry the time of day in 24-hour form, the level in capitals and two spaces', () => {
  const cases: [Date, string, string, string][] = [
    [new Date(2026, 0, 2, 0, 0, 0), 'info', 'Init.java completed', '[00:00:00] INFO  Init.java completed'],
    [new Date(2026, 0, 2, 23, 5, 9), 'error', 'Boom', '[23:05:09] ERROR  Boom'],
    [new Date(2026, 0, 2, 13, 45, 30, 999), 'native', '', '[13:45:30] NATIVE  '],
  ];
  for (const [at, level, message, expected] of cases) assert.equal(formatConsoleLine(at, level, message), expected);
});

test('only the Backquote key without modifiers toggles the console', () => {
  const none = { ctrlKey: false, altKey: false, shiftKey: false, metaKey: false };
  const cases: [Parameters<typeof isConsoleToggle>[0], boolean][] = [
    [{ code: 'Backquote', ...none }, true],
    [{ code: 'Backquote', ...none, shiftKey: true }, false],
    [{ code: 'Backquote', ...none, ctrlKey: true }, false],
    [{ code: 'Backquote', ...none, altKey: true }, false],
    [{ code: 'Backquote', ...none, metaKey: true }, false],
    [{ code: 'Quote', ...none }, false],
  ];
  for (const [event, expected] of cases) assert.equal(isConsoleToggle(event), expected, JSON.stringify(event));
});

test('an error line opens the console in game mode only, and toggling closes it again', () => {
  const view = new RecordingView();
  const game = new ScriptConsole(view, true);
  assert.equal(view.open, false);
  game.add(new Date(), 'info', 'quiet');
  assert.equal(game.open, false);
  game.add(new Date(), 'error', 'loud');
  assert.equal(game.open, true);
  assert.equal(view.open, true);
  game.toggle();
  assert.equal(view.open, false);

  const workbench = new ScriptConsole(new RecordingView(), false);
  workbench.add(new Date(), 'error', 'loud');
  assert.equal(workbench.open, false);
});

test('the console keeps the latest lines only, on the page as in its text', () => {
  const view = new RecordingView();
  const console = new ScriptConsole(view, false);
  for (let i = 0; i < MAX_CONSOLE_LINES + 5; i++) console.add(new Date(2026, 0, 1, 12, 0, 0), 'info', `line ${i}`);
  const lines = console.text();
  assert.equal(lines.length, MAX_CONSOLE_LINES);
  assert.equal(lines[0], '[12:00:00] INFO  line 5');
  assert.equal(lines.at(-1), `[12:00:00] INFO  line ${MAX_CONSOLE_LINES + 4}`);
  assert.deepEqual(view.shown, lines);
});
