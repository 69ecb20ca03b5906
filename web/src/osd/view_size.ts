// Tells the core the game view's size in CSS pixels: once at once, and
// again whenever the view is resized (the core fits the stage into it).
export function watchViewSize(view: HTMLElement, report: (widthPx: number, heightPx: number) => void): () => void {
  let last = '';
  const measure = () => {
    const width = view.clientWidth;
    const height = view.clientHeight;
    const key = `${width}x${height}`;
    if (key === last) return;
    last = key;
    report(width, height);
  };
  const observer = new ResizeObserver(measure);
  observer.observe(view);
  measure();
  return () => observer.disconnect();
}
