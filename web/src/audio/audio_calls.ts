// The binding of the audio exports (engine/abi/audio_exports.h): the game
// folder's music player and the reports of the page's audio graph. Every
// call answers the commands to apply and the player's state.
import { CoreCalls, HandOver } from '../core/core_calls';
import type { AudioAnswer } from './audio_commands';

export const MusicAction = { Previous: 0, Play: 1, Next: 2, Stop: 3, Random: 4 } as const;
export type MusicAction = (typeof MusicAction)[keyof typeof MusicAction];

export const MusicEvent = { Playing: 0, Progress: 1, Ended: 2, Blocked: 3, DecodeError: 4 } as const;
export type MusicEvent = (typeof MusicEvent)[keyof typeof MusicEvent];

export class AudioCore {
  constructor(private readonly calls: CoreCalls) {}

  open(source: number): AudioAnswer {
    return this.calls.json<AudioAnswer>('velk_audio_open', source);
  }

  musicControl(action: MusicAction): AudioAnswer {
    return this.calls.json<AudioAnswer>('velk_audio_music_control', action);
  }

  musicVolume(volume: number): AudioAnswer {
    return this.calls.json<AudioAnswer>('velk_audio_music_volume', volume);
  }

  gameLevel(level: number): AudioAnswer {
    return this.calls.json<AudioAnswer>('velk_audio_game_level', level);
  }

  musicEvent(kind: MusicEvent, position = 0, duration = 0, message = ''): AudioAnswer {
    return this.calls.json<AudioAnswer>('velk_audio_music_event', kind, position, duration, message);
  }

  // The first bytes of the track's file, for its ID3 tag.
  musicTags(path: string, bytes: Uint8Array): AudioAnswer {
    return this.calls.json<AudioAnswer>('velk_audio_music_tags', path, new HandOver(bytes));
  }

  voiceEnded(voice: number): AudioAnswer {
    return this.calls.json<AudioAnswer>('velk_audio_voice_ended', voice);
  }

  take(): AudioAnswer {
    return this.calls.json<AudioAnswer>('velk_audio_take');
  }
}
