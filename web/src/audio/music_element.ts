// Plays the core's music commands with one media element. With the host's
// files the element streams the track from /api/game/file and a Range
// request reads its first 64 KiB for the ID3 tag; with a folder picked in
// the page the whole file is read and played from memory. What happens is
// reported back to the core: playing, progress, the end (the core picks
// the next track), a start the web view refused (blocked until a user
// gesture) and a decode failure.
import type { AudioCommand } from './audio_commands';
import { MusicEvent } from './audio_calls';

export const TAG_BYTES = 65536;

export interface MusicSink {
  event(kind: MusicEvent, position?: number, duration?: number, message?: string): void;
  tags(path: string, bytes: Uint8Array): void;
}

export interface MusicFiles {
  // The URL the element streams a game path from, when the host serves the files.
  streamUrl?: (path: string) => string;
  // The first bytes of a file (a Range request), when streaming.
  head?: (path: string, bytes: number) => Promise<Uint8Array>;
  // The whole file, without the host.
  read: (path: string) => Promise<Uint8Array>;
}

function mediaType(path: string): string {
  const extension = path.slice(path.lastIndexOf('.') + 1).toLowerCase();
  return extension === 'mp3' ? 'audio/mpeg' : `audio/${extension}`;
}

export class MusicElement {
  private path: string | null = null;
  private objectUrl: string | null = null;
  private wantPlaying = false;
  private lastProgress = -1;

  constructor(
    readonly element: HTMLAudioElement,
    private readonly files: MusicFiles,
    private readonly sink: MusicSink,
  ) {
    element.preload = 'auto';
    element.addEventListener('ended', () => {
      if (this.path) this.sink.event(MusicEvent.Ended);
    });
    element.addEventListener('error', () => {
      if (this.path) this.sink.event(MusicEvent.DecodeError, element.error?.code ?? 0);
    });
    element.addEventListener('timeupdate', () => {
      const position = element.currentTime;
      if (Math.abs(position - this.lastProgress) < 0.5) return;
      this.lastProgress = position;
      const duration = Number.isFinite(element.duration) ? element.duration : 0;
      this.sink.event(MusicEvent.Progress, position, duration);
    });
  }

  apply(commands: readonly AudioCommand[]): void {
    for (const command of commands) {
      if (command.op === 'music.play') {
        this.element.volume = Math.min(1, Math.max(0, command.gain));
        void this.play(command.path);
      } else if (command.op === 'music.stop') {
        this.stop();
      } else if (command.op === 'music.volume') {
        this.element.volume = Math.min(1, Math.max(0, command.gain));
      }
    }
  }

  // After a user gesture: a start the web view refused is tried again.
  retry(): void {
    if (this.wantPlaying && this.element.paused && this.path) this.start();
  }

  dispose(): void {
    this.stop();
  }

  private async play(path: string): Promise<void> {
    this.stop();
    this.path = path;
    this.wantPlaying = true;
    this.lastProgress = -1;
    if (this.files.streamUrl) {
      this.element.src = this.files.streamUrl(path);
      this.start();
      if (this.files.head) {
        this.files.head(path, TAG_BYTES).then(
          (bytes) => this.path === path && this.sink.tags(path, bytes),
          () => {},
        );
      }
      return;
    }
    let bytes: Uint8Array;
    try {
      bytes = await this.files.read(path);
    } catch (error) {
      if (this.path === path) this.sink.event(MusicEvent.DecodeError, 0, 0, String(error));
      return;
    }
    if (this.path !== path) return;
    this.sink.tags(path, bytes.subarray(0, TAG_BYTES));
    this.objectUrl = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mediaType(path) }));
    this.element.src = this.objectUrl;
    this.start();
  }

  private start(): void {
    const path = this.path;
    this.element.play().then(
      () => this.path === path && this.sink.event(MusicEvent.Playing),
      (error: unknown) => {
        if (this.path !== path) return;
        const name = error instanceof Error ? error.name : '';
        // Autoplay refused: wait for a gesture. Anything else is the file's fault.
        if (name === 'NotAllowedError') this.sink.event(MusicEvent.Blocked, 0, 0, String(error));
        else if (name !== 'AbortError') this.sink.event(MusicEvent.DecodeError, this.element.error?.code ?? 0, 0, String(error));
      },
    );
  }

  private stop(): void {
    this.wantPlaying = false;
    this.path = null;
    this.element.pause();
    this.element.removeAttribute('src');
    if (this.objectUrl) URL.revokeObjectURL(this.objectUrl);
    this.objectUrl = null;
  }
}
