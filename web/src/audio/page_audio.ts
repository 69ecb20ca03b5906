// The page's sound for one game folder: the audio graph, the music element
// routed into it, and the core's audio binding. The context and the music
// wait for the first pointer press or key press (the web view refuses sound
// before a gesture); a hidden page suspends the context.
import { gameFileUrl } from '../data/host_reader';
import { AudioCore } from './audio_calls';
import type { AudioAnswer, AudioCommand, MusicState } from './audio_commands';
import { AudioGraph } from './audio_graph';
import { MusicElement, type MusicFiles } from './music_element';

export interface PageAudioOptions {
  core: AudioCore;
  source: number; // the game file source's core handle
  read: (path: string) => Promise<Uint8Array>;
  // Whether the host serves the files (streaming and Range requests).
  fromHost: boolean;
  report?: (level: 'error' | 'info', message: string) => void;
}

async function readHead(path: string, bytes: number): Promise<Uint8Array> {
  const response = await fetch(gameFileUrl(path), { headers: { Range: `bytes=0-${bytes - 1}` } });
  if (!response.ok) throw new Error(await response.text());
  return new Uint8Array(await response.arrayBuffer()).subarray(0, bytes);
}

export class PageAudio {
  readonly graph: AudioGraph;
  readonly music: MusicElement;
  private state: MusicState | null = null;
  private readonly listeners = new Set<(state: MusicState) => void>();
  private readonly unwatch: () => void;

  constructor(private readonly options: PageAudioOptions) {
    const context = new AudioContext();
    this.graph = new AudioGraph(context, async (path) => {
      const bytes = await options.read(path);
      return bytes.slice().buffer as ArrayBuffer;
    }, (voice) => this.answer(this.options.core.voiceEnded(voice)));
    const element = document.createElement('audio');
    element.dataset.velkMusic = '';
    document.body.append(element);
    // The music joins the graph's output, so that one analyser hears everything.
    context.createMediaElementSource(element).connect(this.graph.output);
    const files: MusicFiles = options.fromHost
      ? { streamUrl: gameFileUrl, head: readHead, read: options.read }
      : { read: options.read };
    this.music = new MusicElement(element, files, {
      event: (kind, position, duration, message) =>
        this.answer(this.options.core.musicEvent(kind, position, duration, message)),
      tags: (path, bytes) => this.answer(this.options.core.musicTags(path, bytes)),
    });
    this.unwatch = this.watchPage();
    this.answer(options.core.open(options.source));
  }

  get musicState(): MusicState | null {
    return this.state;
  }

  get suspended(): boolean {
    return this.graph.context.state !== 'running';
  }

  onMusicState(listener: (state: MusicState) => void): () => void {
    this.listeners.add(listener);
    if (this.state) listener(this.state);
    return () => this.listeners.delete(listener);
  }

  // Commands of a game batch.
  apply(commands: readonly AudioCommand[] | undefined): void {
    if (!commands || commands.length === 0) return;
    this.graph.apply(commands);
    this.music.apply(commands);
    // A batch may have changed the player (the scripts chose a set).
    this.publish(this.options.core.take());
  }

  // An answer of the audio exports.
  answer(answer: AudioAnswer): void {
    this.publish(answer);
  }

  dispose(): void {
    this.unwatch();
    this.music.dispose();
    this.music.element.remove();
    this.graph.dispose();
  }

  private publish(answer: AudioAnswer): void {
    if (answer.audio.length > 0) {
      this.graph.apply(answer.audio);
      this.music.apply(answer.audio);
    }
    this.state = answer.music;
    for (const listener of this.listeners) listener(answer.music);
  }

  private watchPage(): () => void {
    const context = this.graph.context as AudioContext;
    const unlock = () => {
      if (document.visibilityState !== 'hidden') void context.resume();
      this.music.retry();
    };
    const visibility = () => {
      if (document.visibilityState === 'hidden') void context.suspend();
      else void context.resume();
    };
    window.addEventListener('pointerdown', unlock, { capture: true });
    window.addEventListener('keydown', unlock, { capture: true });
    document.addEventListener('visibilitychange', visibility);
    // Where autoplay is allowed the context runs at once.
    void context.resume().catch(() => {});
    return () => {
      window.removeEventListener('pointerdown', unlock, { capture: true });
      window.removeEventListener('keydown', unlock, { capture: true });
      document.removeEventListener('visibilitychange', visibility);
    };
  }
}
