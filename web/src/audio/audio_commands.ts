// The commands of the core's audio rules (engine/audio/audio_commands.h), as
// the batch's "audio" field and the audio exports carry them.
export type AudioBusName = 'master' | 'engine' | 'effects' | 'collisions' | 'traffic' | 'ambient' | 'script';

export interface VoicePlacement {
  pos?: [number, number, number];
  ref?: number;
  max?: number;
  rolloff?: number;
}

export type AudioCommand =
  | ({
      op: 'start';
      voice: number;
      bus: AudioBusName;
      path: string;
      loop: boolean;
      offset: number;
      lowpass?: [number, number];
      gain: number;
      rate: number;
      tc: number;
      rtc: number;
    } & VoicePlacement)
  | ({ op: 'update'; voice: number; gain: number; rate: number; tc: number; rtc: number } & VoicePlacement)
  | { op: 'stop'; voice: number; tc: number }
  | { op: 'bus'; bus: AudioBusName; gain: number; tc: number }
  | { op: 'music.play'; path: string; gain: number }
  | { op: 'music.stop' }
  | { op: 'music.volume'; gain: number };

// The music player's state (engine/audio/game_audio.h).
export interface MusicState {
  set: number;
  index: number;
  tracks: number;
  title: string | null;
  artist: string | null;
  album: string | null;
  path: string | null;
  playing: boolean;
  blocked: boolean;
  position: number;
  duration: number;
  volume: number;
  gameLevel: number;
  error: string;
}

export interface AudioAnswer {
  audio: AudioCommand[];
  music: MusicState;
}
