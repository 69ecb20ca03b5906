// The engine's dyno curve as a plot for tuning: torque (N·m) and power (hp)
// over rpm on one chart, each on its own scale, the maxima marked with their
// values.
import type { DynoPoint, DynoReport } from './car_core';

export const TORQUE_COLOR = '#4fb3ff';
export const POWER_COLOR = '#ff7a3d';

export interface PlotScale {
  left: number;
  right: number;
  top: number;
  bottom: number;
  maxRpm: number;
  maxTorque: number;
  maxHp: number;
}

// A value's pixel on the chart.
export function plotX(scale: PlotScale, rpm: number): number {
  return scale.left + (rpm / scale.maxRpm) * (scale.right - scale.left);
}
export function plotY(scale: PlotScale, value: number, max: number): number {
  return scale.bottom - (Math.max(0, value) / max) * (scale.bottom - scale.top);
}

// The chart's frame for a curve; the axes end a little above the maxima.
export function plotScale(report: DynoReport, width: number, height: number): PlotScale {
  const points = report.curve;
  const maxRpm = Math.max(1, points.length ? points[points.length - 1].rpm : report.maximumRpm);
  const peak = (pick: (p: DynoPoint) => number) => Math.max(1, ...points.map(pick)) * 1.1;
  return { left: 48, right: width - 48, top: 16, bottom: height - 28, maxRpm, maxTorque: peak((p) => p.torque), maxHp: peak((p) => p.hp) };
}

// The entry with the largest value (the first of equals).
export function peakOf(points: readonly DynoPoint[], pick: (p: DynoPoint) => number): DynoPoint | null {
  let best: DynoPoint | null = null;
  for (const point of points) if (!best || pick(point) > pick(best)) best = point;
  return best;
}

export function drawDynoPlot(canvas: HTMLCanvasElement, report: DynoReport): void {
  const context = canvas.getContext('2d');
  if (!context) return;
  const { width, height } = canvas;
  const scale = plotScale(report, width, height);
  context.clearRect(0, 0, width, height);
  context.fillStyle = '#161d23';
  context.fillRect(0, 0, width, height);
  context.strokeStyle = '#3a4651';
  context.lineWidth = 1;
  context.strokeRect(scale.left, scale.top, scale.right - scale.left, scale.bottom - scale.top);
  context.font = '11px ui-monospace, monospace';
  context.fillStyle = '#9fb0bf';
  const step = Math.max(1000, Math.ceil(scale.maxRpm / 8000) * 1000);
  for (let rpm = 0; rpm <= scale.maxRpm; rpm += step) context.fillText(String(rpm), plotX(scale, rpm) - 10, height - 10);
  context.fillText('rpm', scale.right - 20, height - 10);

  const series: [string, (p: DynoPoint) => number, number, string][] = [
    [TORQUE_COLOR, (p) => p.torque, scale.maxTorque, 'N·m'],
    [POWER_COLOR, (p) => p.hp, scale.maxHp, 'hp'],
  ];
  for (const [color, pick, max, unit] of series) {
    context.strokeStyle = color;
    context.lineWidth = 2;
    context.beginPath();
    report.curve.forEach((point, i) => {
      const x = plotX(scale, point.rpm);
      const y = plotY(scale, pick(point), max);
      if (i === 0) context.moveTo(x, y);
      else context.lineTo(x, y);
    });
    context.stroke();
    const peak = peakOf(report.curve, pick);
    if (!peak) continue;
    const x = plotX(scale, peak.rpm);
    const y = plotY(scale, pick(peak), max);
    context.fillStyle = color;
    context.beginPath();
    context.arc(x, y, 4, 0, Math.PI * 2);
    context.fill();
    context.fillText(`${pick(peak).toFixed(0)} ${unit} @ ${peak.rpm}`, Math.min(x + 6, width - 130), Math.max(y - 6, 12));
  }
  context.fillStyle = TORQUE_COLOR;
  context.fillText('torque', 4, 14);
  context.fillStyle = POWER_COLOR;
  context.fillText('power', width - 44, 14);
}
