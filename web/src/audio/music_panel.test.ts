import assert from 'node:assert/strict';
import { test } from 'node:test';
import type { MusicState } from './audio_commands';
import { nowPlayingText } from './music_panel';

const playing: MusicState = {
  set: 3,
  index: 0,
  tracks: 3,
  title: 'Harbor Lights (Demo Theme)',
  artist: 'VELK Forge',
  album: 'Demo Nights',
  path: 'music/main_menu/01_harbor_lights.mp3',
  playing: true,
  blocked: false,
  position: 1,
  duration: 6,
  volume: 0.5,
  gameLevel: 1,
  error: '',
};

test('the panel line names the track, its place and why it is silent', () => {
  assert.equal(nowPlayingText(null), 'No music playing');
  assert.equal(nowPlayingText({ ...playing, index: -1 }), 'No music playing');
  assert.equal(nowPlayingText(playing), '1/3 Harbor Lights (Demo Theme) · VELK Forge');
  assert.equal(nowPlayingText({ ...playing, artist: null, index: 2 }), '3/3 Harbor Lights (Demo Theme)');
  assert.equal(
    nowPlayingText({ ...playing, blocked: true, error: 'NotAllowedError' }),
    '1/3 Harbor Lights (Demo Theme) · VELK Forge (waiting for a click or key to start)',
  );
  assert.equal(nowPlayingText({ ...playing, error: 'Audio decode error 4' }), '1/3 Harbor Lights (Demo Theme) · VELK Forge · Audio decode error 4');
});
