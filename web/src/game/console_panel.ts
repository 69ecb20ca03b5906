// The script console's panel on the game page: a bar with the "Restart Java"
// button over the lines, shown when the console is open.
import type { ConsoleView } from './script_console';

export class ConsolePanel implements ConsoleView {
  readonly element: HTMLElement;
  private readonly list: HTMLElement;

  constructor(container: HTMLElement, onRestart: () => void) {
    const doc = container.ownerDocument;
    this.element = doc.createElement('section');
    this.element.id = 'script-console';
    const bar = doc.createElement('div');
    bar.className = 'script-console-bar';
    const title = doc.createElement('span');
    title.textContent = 'Script console';
    const restart = doc.createElement('button');
    restart.type = 'button';
    restart.id = 'restart-java';
    restart.textContent = 'Restart Java';
    restart.addEventListener('click', () => onRestart());
    bar.append(title, restart);
    this.list = doc.createElement('div');
    this.list.id = 'script-console-lines';
    this.element.append(bar, this.list);
    container.append(this.element);
  }

  append(line: string, level: string): void {
    const row = this.list.ownerDocument.createElement('div');
    row.className = 'script-console-line';
    row.dataset.level = level;
    row.textContent = line;
    this.list.append(row);
    this.list.scrollTop = this.list.scrollHeight;
  }

  dropOldest(count: number): void {
    for (let i = 0; i < count; i++) this.list.firstElementChild?.remove();
  }

  showOpen(open: boolean): void {
    this.element.dataset.open = String(open);
    // Lines that arrived while the panel was hidden did not scroll it.
    if (open) this.list.scrollTop = this.list.scrollHeight;
  }
}
