// A little-endian byte writer for files built from their byte layout in
// tests and benchmarks (meshes, images), usable in node and in the page.
export class FixtureWriter {
  private bytes: number[] = [];
  u8(...values: number[]): this {
    for (const v of values) this.bytes.push(v & 0xff);
    return this;
  }
  u16(...values: number[]): this {
    for (const v of values) this.u8(v, v >> 8);
    return this;
  }
  u32(...values: number[]): this {
    for (const v of values) this.u16(v & 0xffff, v >>> 16);
    return this;
  }
  f32(...values: number[]): this {
    const view = new DataView(new ArrayBuffer(4));
    for (const v of values) {
      view.setFloat32(0, v, true);
      this.u8(view.getUint8(0), view.getUint8(1), view.getUint8(2), view.getUint8(3));
    }
    return this;
  }
  text(text: string): this {
    for (const c of text) this.u8(c.charCodeAt(0));
    return this;
  }
  append(bytes: Uint8Array): this {
    return this.u8(...bytes);
  }
  get length(): number {
    return this.bytes.length;
  }
  done(): Uint8Array<ArrayBuffer> {
    return Uint8Array.from(this.bytes);
  }
}
