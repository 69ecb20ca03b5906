// Entry of the game page: the full-window 3D view the game runs in.
import { GameView } from './game_view';

const view = new GameView(document.getElementById('game-view') as HTMLCanvasElement);
view.start();
document.documentElement.dataset.state = 'loaded';
