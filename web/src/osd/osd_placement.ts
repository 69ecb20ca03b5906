// How one OSD record becomes CSS: the box the core computed, in percent of
// the stage (written in the stage's container units), and the text style it
// asked for. The core owns every rule
// (layout, depth, visibility, which alignment means what on its side); this
// file only writes its numbers in CSS's words.
import type { OsdRecord } from '../core/game_calls';

export type LiveOsdRecord = Exclude<OsdRecord, { removed: true }>;

// The CSS properties the layer writes, by name, as strings.
export type CssProps = Record<string, string>;

// A number the core could not write as JSON arrives as null: 0 in its place.
function finite(value: number | null | undefined): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

// Percent of the stage's width or height, in container units: the stage is
// the size container of every element (see OsdElement for why).
function acrossStage(value: number | null | undefined): string {
  return `${finite(value)}cqw`;
}

function downStage(value: number | null | undefined): string {
  return `${finite(value)}cqh`;
}

export function cssColor(rgb: number | null | undefined): string {
  return `#${(finite(rgb) & 0xffffff).toString(16).padStart(6, '0')}`;
}

function opacityOf(value: number | null | undefined): string {
  return String(Math.min(1, Math.max(0, typeof value === 'number' && Number.isFinite(value) ? value : 1)));
}

// The box: a text of zero width or height is as large as its content and
// is placed by its point (left, top), moved by its alignment: a centred
// text is centred on the point, a right-aligned one ends at it.
export function boxOf(record: LiveOsdRecord): CssProps {
  const sized = record.kind !== 'text' || (finite(record.width) > 0 && finite(record.height) > 0);
  const align = record.kind === 'text' ? (record.align ?? 'left') : 'left';
  const props: CssProps = {
    left: acrossStage(record.left),
    top: downStage(record.top),
    width: sized ? acrossStage(record.width) : 'auto',
    height: sized ? downStage(record.height) : 'auto',
    'z-index': String(Math.trunc(finite(record.z))),
    display: record.visible ? '' : 'none',
  };
  if (record.kind === 'text') {
    props['text-align'] = align;
    props.transform = sized || align === 'left' ? '' : align === 'center' ? 'translateX(-50%)' : 'translateX(-100%)';
  }
  return props;
}

export function textStyleOf(record: LiveOsdRecord): CssProps {
  return {
    'font-size': `${Math.max(1, finite(record.fontPx))}px`,
    color: cssColor(record.color ?? 0xffffff),
    opacity: opacityOf(record.opacity),
  };
}

export function curtainStyleOf(record: LiveOsdRecord): CssProps {
  return { opacity: opacityOf(record.opacity) };
}

// The stage box in pixels of the view.
export function stageBoxOf(stage: { left: number; top: number; width: number; height: number }): CssProps {
  return {
    left: `${finite(stage.left)}px`,
    top: `${finite(stage.top)}px`,
    width: `${Math.max(0, finite(stage.width))}px`,
    height: `${Math.max(0, finite(stage.height))}px`,
  };
}
