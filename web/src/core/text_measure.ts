// Text widths for the core's OSD texts, measured on a canvas in the face the
// OSD draws them with (Arial weight 600). Where the realm has no canvas (node,
// a worker without OffscreenCanvas) there is no surface, and the core keeps
// its own width estimate.

// The width in pixels, or -1 without a surface.
export type TextMeasure = (text: string, fontPx: number) => number;

export const noSurface: TextMeasure = () => -1;

export function canvasTextMeasure(): TextMeasure {
  if (typeof OffscreenCanvas === 'undefined') return noSurface;
  const context = new OffscreenCanvas(1, 1).getContext('2d');
  if (!context) return noSurface;
  let font = '';
  return (text, fontPx) => {
    if (!(fontPx > 0)) return -1;
    const wanted = `600 ${fontPx}px Arial, sans-serif`;
    if (wanted !== font) {
      context.font = wanted;
      font = wanted;
    }
    return context.measureText(text).width;
  };
}
