// A slider drag on a hit target: the press and the release go to the core
// at once; moves in between are coalesced, so that however fast the pointer
// moves, only the latest pending position is sent, once per frame.
import { OsdSliderPhase } from '../core/game_calls';

export type SliderSend = (element: number, phase: OsdSliderPhase, viewX: number) => void;

// Runs `task` once, later (the next animation frame in the page).
export type FrameScheduler = (task: () => void) => void;

export class SliderDrag {
  private element: number | null = null;
  private pendingX: number | null = null;
  private flushScheduled = false;

  constructor(
    private readonly send: SliderSend,
    private readonly schedule: FrameScheduler,
  ) {}

  get dragging(): number | null {
    return this.element;
  }

  press(element: number, viewX: number): void {
    if (this.element !== null) this.release(viewX);
    this.element = element;
    this.pendingX = null;
    this.send(element, OsdSliderPhase.Press, viewX);
  }

  move(viewX: number): void {
    if (this.element === null) return;
    this.pendingX = viewX;
    if (this.flushScheduled) return;
    this.flushScheduled = true;
    this.schedule(() => {
      this.flushScheduled = false;
      this.flush();
    });
  }

  // The release carries its own position: a move still pending is dropped.
  release(viewX: number): void {
    if (this.element === null) return;
    const element = this.element;
    this.element = null;
    this.pendingX = null;
    this.send(element, OsdSliderPhase.Release, viewX);
  }

  // Forgets the drag without telling the core (which ended it itself).
  cancel(): void {
    this.element = null;
    this.pendingX = null;
  }

  private flush(): void {
    if (this.element === null || this.pendingX === null) return;
    const x = this.pendingX;
    this.pendingX = null;
    this.send(this.element, OsdSliderPhase.Move, x);
  }
}
