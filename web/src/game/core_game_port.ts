// The game exports of the core (velk_game_*) as the session calls them,
// through the core's one call helper: every call answers a batch as JSON.
import { HandOver } from '../core/core_calls';
import type { CoreModule } from '../core/core_module';
import type { GameBatch } from './game_batch';
import type { GameCorePort } from './game_port';

export function coreGamePort(core: CoreModule): GameCorePort {
  const calls = core.calls;
  const batch = (name: string, ...args: (number | string | Uint8Array | HandOver)[]): GameBatch | void => {
    const answer = calls.call(name, ...args);
    if (answer.status !== 'ok') return;
    return JSON.parse(new TextDecoder().decode(answer.bytes)) as GameBatch;
  };
  const required = (value: GameBatch | void, name: string): GameBatch => {
    if (!value) throw new Error(`${name} answered no batch`);
    return value;
  };
  return {
    start: (source, fs, flags) => required(batch('velk_game_start', source, fs, flags >>> 0), 'velk_game_start'),
    tick: (nowMs) => required(batch('velk_game_tick', nowMs), 'velk_game_tick'),
    provideFile: (path, bytes) => batch('velk_game_provide_file', path, new HandOver(bytes)),
    failFile: (path, message) => batch('velk_game_fail_file', path, message),
    exitAnswered: (hostIsClosing) => batch('velk_game_exit_answered', hostIsClosing ? 1 : 0),
    dispose: () => void calls.call('velk_game_dispose'),
  };
}
