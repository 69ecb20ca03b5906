// The script console: every report of the running game as one line
// "[{time}] {LEVEL}  {message}" (time of day, 24-hour form). The Backquote
// key alone toggles it, and in game mode an error line opens it. What the
// lines look like on the page is the panel's (console_panel.ts).

// The most lines kept, so that a chatty script cannot grow the page without end.
export const MAX_CONSOLE_LINES = 2000;

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

// One console line; `at` is the wall-clock time the line stands for.
export function formatConsoleLine(at: Date, level: string, message: string): string {
  const time = `${twoDigits(at.getHours())}:${twoDigits(at.getMinutes())}:${twoDigits(at.getSeconds())}`;
  return `[${time}] ${level.toUpperCase()}  ${message}`;
}

// Whether a key press is the console's toggle: Backquote without any modifier.
export function isConsoleToggle(event: Pick<KeyboardEvent, 'code' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>): boolean {
  return event.code === 'Backquote' && !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey;
}

// Where the console's lines and its open state are shown.
export interface ConsoleView {
  append(line: string, level: string): void;
  // Drops the oldest `count` lines shown.
  dropOldest(count: number): void;
  showOpen(open: boolean): void;
}

export class ScriptConsole {
  private readonly lines: string[] = [];
  private opened = false;

  constructor(
    private readonly view: ConsoleView,
    private readonly openOnError: boolean,
  ) {
    view.showOpen(false);
  }

  get open(): boolean {
    return this.opened;
  }

  setOpen(open: boolean): void {
    this.opened = open;
    this.view.showOpen(open);
  }

  toggle(): void {
    this.setOpen(!this.opened);
  }

  add(at: Date, level: string, message: string): void {
    const line = formatConsoleLine(at, level, message);
    this.lines.push(line);
    this.view.append(line, level);
    const excess = this.lines.length - MAX_CONSOLE_LINES;
    if (excess > 0) {
      this.lines.splice(0, excess);
      this.view.dropOldest(excess);
    }
    if (level === 'error' && this.openOnError && !this.opened) this.setOpen(true);
  }

  // The lines kept, oldest first.
  text(): string[] {
    return [...this.lines];
  }
}
