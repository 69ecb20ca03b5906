// The main menu view's geometry and timing: where each item button sits
// for the current selection, how long a glide takes, and how a recorded
// motion moves a visual. Positions are in percent of the 16:9 stage; the
// menu's own coordinates run from -1 to 1 across it (y downwards).
import type { MenuItem, MenuMotion } from './menu_core';

export interface Box {
  left: number; // percent of the stage: the box's centre
  top: number;
  width: number;
  height: number;
}

export interface ItemPlace extends Box {
  depth: number;
  visible: boolean;
  selected: boolean;
  image: MenuItem['active'];
}

// The stage's percent of a menu coordinate and of a menu length.
export const stageX = (x: number) => ((x + 1) / 2) * 100;
export const stageY = (y: number) => ((y + 1) / 2) * 100;
export const stageLength = (length: number) => (length / 2) * 100;

export function box(x: number, y: number, width: number, height: number): Box {
  return { left: stageX(x), top: stageY(y), width: stageLength(width), height: stageLength(height) };
}

const SELECTED_SCALE = 1.43;
const OTHER_SCALE = 1.1;
const VISIBLE_REACH = 3;
const ITEM_STEP = 0.6;

// Item k sits at offset q = k - selected from the centre.
export function placeItems(items: MenuItem[], selected: number, spacing: number, y: number): ItemPlace[] {
  return items.map((item, k) => {
    const q = k - selected;
    const isSelected = q === 0;
    const scale = isSelected ? SELECTED_SCALE : OTHER_SCALE;
    return {
      ...box(q * spacing * ITEM_STEP, y, item.width * scale, item.height * scale),
      depth: item.depth + (isSelected ? 1 : 0),
      visible: Math.abs(q) <= VISIBLE_REACH,
      selected: isSelected,
      image: isSelected ? item.active : item.disabled,
    };
  });
}

// How long the items glide to their new places after a move.
export function glideMs(speed: number): number {
  return Math.round(160 / Math.max(0.1, speed));
}

// One leg of a visual's animation: its left (X) or top (Y) from one percent to another.
export interface MotionLeg {
  axis: 'X' | 'Y';
  from: number;
  to: number;
  durationMs: number;
}

const FRAME_MS = 16;
const DISTANCE_SCALE = 50;

// A visual's motions as they play, one after the other: the first brings
// it into its place, later ones move it on, a reverse plays the last
// forward motion backwards.
export class VisualMotion {
  private moved = false;
  private lastForward: MotionLeg | null = null;
  private current: Record<'X' | 'Y', number>;

  constructor(left: number, top: number) {
    this.current = { X: left, Y: top };
  }

  // The leg this motion plays; null when there is nothing to play.
  next(motion: MenuMotion): MotionLeg | null {
    const reverse = motion.operation === 'reverseAnimation' || (motion.operation === 'teleport' && motion.steps === 0);
    if (reverse) {
      const last = this.lastForward;
      if (!last) return null;
      this.current[last.axis] = last.from;
      this.lastForward = null;
      return { axis: last.axis, from: last.to, to: last.from, durationMs: last.durationMs };
    }
    const axis: 'X' | 'Y' = motion.axis === 'Y' ? 'Y' : 'X';
    const distance = motion.speed * motion.steps * motion.direction * DISTANCE_SCALE;
    const durationMs = Math.max(1, motion.steps) * FRAME_MS;
    const here = this.current[axis];
    let leg: MotionLeg;
    if (!this.moved) {
      const from = motion.operation === 'teleport' ? here + distance : here - distance;
      leg = { axis, from, to: here, durationMs };
    } else {
      leg = { axis, from: here, to: here + distance, durationMs };
    }
    this.moved = true;
    this.current[axis] = leg.to;
    this.lastForward = leg;
    return leg;
  }
}
