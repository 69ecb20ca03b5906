// Decides, once per display refresh, whether the refresh renders a frame.
// In auto mode it renders every `divisor`-th refresh and changes the divisor
// only to cadences that divide the refresh rate evenly (never slower than
// 35 ms per frame), so that motion stays even when frames run late.
export type PacingMode = 'auto' | 'vsync' | `fps:${number}`;

const HISTORY = 60;
const WINDOW = 20;
const LATE_FRAMES_TO_SLOW = 3;
const SLOWEST_PERIOD_MS = 35;
const PATIENCE = 90;
const MAX_PATIENCE = 900;
const DEFAULT_REFRESH_MS = 1000 / 60;

export const FRAME_PACING_KEY = 'velk.graphics.framePacing.v1';

function pushLimited<T>(list: T[], value: T, limit: number): void {
  list.push(value);
  if (list.length > limit) list.splice(0, list.length - limit);
}

// The upper middle element.
function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export class FramePacer {
  mode: PacingMode = 'auto';
  divisor = 1;
  refreshMs = DEFAULT_REFRESH_MS;
  intervals: number[] = [];
  skipGaps: number[] = [];
  skippedLast = false;
  skipGapsAt = -Infinity;
  previousCallback: number | null = null;
  lastRendered: number | null = null;
  recent: boolean[] = [];
  clean = 0;
  patience = PATIENCE;
  sinceFaster = Infinity;
  works: number[] = [];

  setMode(mode: PacingMode): void {
    this.mode = mode;
    this.divisor = 1;
    this.recent = [];
    this.clean = 0;
    this.patience = PATIENCE;
    this.sinceFaster = Infinity;
  }

  // Refreshes per rendered frame.
  get period(): number {
    if (this.mode === 'vsync') return 1;
    if (this.mode === 'auto') return this.divisor;
    const rate = Number(this.mode.slice('fps:'.length));
    return Math.max(1, Math.round(1000 / rate / this.refreshMs)) || 1;
  }

  get info(): string {
    const fps = Math.round(1000 / (this.period * this.refreshMs));
    const hz = Math.round(1000 / this.refreshMs);
    return `Frame pacing: ${this.mode} · ${fps} fps cadence · refresh ${hz} Hz`;
  }

  // Called on every refresh callback at time t (milliseconds).
  shouldRender(t: number): boolean {
    // 1. Learn the refresh interval from plausible callback gaps.
    if (this.previousCallback !== null) {
      const gap = t - this.previousCallback;
      if (gap > 2 && gap < 100) {
        if (this.skippedLast) {
          pushLimited(this.skipGaps, gap, HISTORY);
          this.skipGapsAt = t;
        } else {
          pushLimited(this.intervals, gap, HISTORY);
        }
        this.refreshMs = this.estimateRefresh(t);
      }
    }
    // 2. The first callback, and a clock that went backwards, always render.
    this.previousCallback = t;
    this.skippedLast = false;
    if (this.lastRendered === null || t < this.lastRendered) {
      this.lastRendered = t;
      return true;
    }
    // 3. Skip until the cadence's next slot is nearer than half a refresh.
    const target = this.period * this.refreshMs;
    const elapsed = t - this.lastRendered;
    if (elapsed < target - this.refreshMs / 2) {
      this.skippedLast = true;
      return false;
    }
    if (this.mode === 'auto') this.observe(elapsed > target + this.refreshMs / 2);
    this.lastRendered = t;
    return true;
  }

  // The CPU milliseconds the rendered frame took.
  recordWork(milliseconds: number): void {
    pushLimited(this.works, milliseconds, HISTORY);
  }

  private estimateRefresh(t: number): number {
    let estimate = DEFAULT_REFRESH_MS;
    if (this.skipGaps.length >= 5 && t - this.skipGapsAt < 5000) {
      estimate = median(this.skipGaps);
    } else if (this.intervals.length >= 30) {
      estimate = median(this.intervals.slice(-30));
    } else if (this.skipGaps.length >= 5) {
      estimate = median(this.skipGaps);
    }
    return Math.min(DEFAULT_REFRESH_MS, Math.max(4, estimate));
  }

  private observe(late: boolean): void {
    pushLimited(this.recent, late, WINDOW);
    this.sinceFaster++;
    const lateCount = this.recent.filter(Boolean).length;
    if (lateCount >= LATE_FRAMES_TO_SLOW && (this.divisor + 1) * this.refreshMs <= SLOWEST_PERIOD_MS) {
      // Slowing down again soon after speeding up means the faster cadence
      // was not sustainable: wait longer before the next attempt.
      this.patience = this.sinceFaster < 180 ? Math.min(MAX_PATIENCE, 2 * this.patience) : PATIENCE;
      this.divisor++;
      this.recent = [];
      this.clean = 0;
      return;
    }
    if (late) {
      this.clean = 0;
      return;
    }
    if (this.divisor <= 1 || ++this.clean < this.patience) return;
    const sorted = [...this.works].sort((a, b) => a - b);
    const work90 = sorted[Math.floor(0.9 * sorted.length)] ?? 0;
    if (work90 > (this.divisor - 1) * this.refreshMs * 0.95) return;
    this.divisor--;
    this.recent = [];
    this.clean = 0;
    this.sinceFaster = 0;
  }
}

export interface PacingChoice {
  value: PacingMode;
  label: string;
}

// The choices offered to the user for the current refresh estimate.
export function framePacingChoices(refreshMs: number): PacingChoice[] {
  const hz = Math.round(1000 / refreshMs);
  const evenRates: number[] = [];
  for (let k = 1; k === 1 || k * refreshMs <= SLOWEST_PERIOD_MS; k++) evenRates.push(Math.round(1000 / (k * refreshMs)));
  const choices: PacingChoice[] = [
    { value: 'auto', label: `Auto · even ${evenRates.join('/')} fps` },
    { value: 'vsync', label: `Every refresh · up to ${hz} fps (uneven when slower)` },
  ];
  for (let k = 2, fixed = 0; fixed < 5 && 1000 / (k * refreshMs) >= 14.5; k++, fixed++) {
    const rate = Math.round(1000 / (k * refreshMs));
    choices.push({ value: `fps:${rate}`, label: `Fixed ${rate} fps · every ${k} refreshes` });
  }
  return choices;
}

// A stored choice as one of the offered ones: "fps:{r}" snaps to the nearest
// offered rate, the old value "30" reads as "fps:30", anything else is auto.
export function resolveStoredPacing(stored: string | null, refreshMs: number): PacingMode {
  if (stored === 'auto' || stored === 'vsync') return stored;
  const text = stored === '30' ? 'fps:30' : stored;
  const match = text ? /^fps:(\d+(?:\.\d+)?)$/.exec(text) : null;
  if (!match) return 'auto';
  const wanted = Number(match[1]);
  const fixed = framePacingChoices(refreshMs).filter((choice) => choice.value.startsWith('fps:'));
  if (fixed.length === 0) return 'auto';
  let best = fixed[0].value;
  let bestDistance = Infinity;
  for (const choice of fixed) {
    const distance = Math.abs(Number(choice.value.slice(4)) - wanted);
    if (distance < bestDistance) {
      best = choice.value;
      bestDistance = distance;
    }
  }
  return best;
}
