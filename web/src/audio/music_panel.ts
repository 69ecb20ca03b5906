// The workbench's music panel: "Previous", "Play", "Next", the music
// "Volume" and the "Game sounds" level, over the game folder's music
// player, with the track playing and the player's error.
import { MusicAction } from './audio_calls';
import type { AudioAnswer, MusicState } from './audio_commands';

export interface MusicControls {
  control(action: MusicAction): AudioAnswer;
  volume(volume: number): AudioAnswer;
  gameLevel(level: number): AudioAnswer;
}

// The line the panel shows for the player's state.
export function nowPlayingText(state: MusicState | null): string {
  if (!state || state.index < 0 || !state.title) return 'No music playing';
  const by = state.artist ? ` · ${state.artist}` : '';
  const where = `${state.index + 1}/${state.tracks}`;
  const blocked = state.blocked ? ' (waiting for a click or key to start)' : '';
  const error = state.error && !state.blocked ? ` · ${state.error}` : '';
  return `${where} ${state.title}${by}${blocked}${error}`;
}

export class MusicPanel {
  readonly root: HTMLElement;
  private readonly line: HTMLElement;
  private readonly volume: HTMLInputElement;
  private readonly level: HTMLInputElement;
  private readonly row: HTMLElement;

  constructor(
    doc: Document,
    private readonly controls: MusicControls,
    private readonly answered: (answer: AudioAnswer) => void,
  ) {
    this.root = doc.createElement('section');
    this.root.className = 'music-panel';
    this.root.setAttribute('aria-label', 'Music');
    const heading = doc.createElement('h2');
    heading.textContent = 'Music';
    this.root.append(heading);
    // Buttons and sliders on one spaced row, the now-playing line below.
    const row = doc.createElement('div');
    row.className = 'music-controls';
    row.style.cssText = 'display:flex;flex-wrap:wrap;align-items:center;gap:8px 14px;';
    this.root.append(row);
    this.row = row;
    const buttons: [string, MusicAction][] = [
      ['Previous', MusicAction.Previous],
      ['Play', MusicAction.Play],
      ['Next', MusicAction.Next],
    ];
    for (const [label, action] of buttons) {
      const button = doc.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.addEventListener('click', () => this.run(() => this.controls.control(action)));
      row.append(button);
    }
    this.volume = this.slider(doc, 'Volume', 0.5, (value) => this.controls.volume(value));
    this.level = this.slider(doc, 'Game sounds', 1, (value) => this.controls.gameLevel(value));
    this.line = doc.createElement('p');
    this.line.className = 'music-now-playing';
    this.line.setAttribute('aria-live', 'polite');
    this.root.append(this.line);
    this.show(null);
  }

  show(state: MusicState | null): void {
    this.line.textContent = nowPlayingText(state);
    if (state) {
      this.volume.value = String(state.volume);
      this.level.value = String(state.gameLevel);
    }
  }

  private slider(doc: Document, label: string, value: number, change: (value: number) => AudioAnswer): HTMLInputElement {
    const wrapper = doc.createElement('label');
    wrapper.textContent = `${label} `;
    const input = doc.createElement('input');
    input.type = 'range';
    input.min = '0';
    input.max = '1';
    input.step = '0.05';
    input.value = String(value);
    input.setAttribute('aria-label', label);
    input.addEventListener('input', () => this.run(() => change(Number(input.value))));
    wrapper.append(input);
    this.row.append(wrapper);
    return input;
  }

  private run(call: () => AudioAnswer): void {
    try {
      this.answered(call());
    } catch (error) {
      this.line.textContent = error instanceof Error ? error.message : String(error);
    }
  }
}
