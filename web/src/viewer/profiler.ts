// Named CPU timings of one frame, for the diagnostics panel and telemetry.
// Only steps that had work in the frame appear: a step with nothing to do
// yet is left out, so the profile never lists zeros that look like costs.
export class FrameProfiler {
  // Milliseconds per step name, of the last finished frame.
  timings = new Map<string, number>();
  private current = new Map<string, number>();
  // Whether steps record their detail (only while telemetry records).
  detailed = false;

  constructor(private readonly now: () => number = () => performance.now()) {}

  beginFrame(detailed: boolean): void {
    this.detailed = detailed;
    this.current = new Map();
  }

  // Runs one named step and adds its time to the frame; a step that is
  // absent this frame (null) is not run and not listed.
  measure<T>(name: string, step: (() => T) | null): T | undefined {
    if (!step) return undefined;
    const start = this.now();
    try {
      return step();
    } finally {
      this.record(name, this.now() - start);
    }
  }

  record(name: string, milliseconds: number): void {
    this.current.set(name, (this.current.get(name) ?? 0) + milliseconds);
  }

  endFrame(): void {
    this.timings = this.current;
  }
}
