import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { loadMenuPictures, type MenuPictureSource } from './menu_images';

// A game of three pictures: a PNG, a PTX texture with alpha, and one whose
// pack entry has no source file.
function fakeSource() {
  const asked: string[] = [];
  const files: Record<string, Uint8Array> = { 'menu/bg.png': new Uint8Array(4), 'menu/logo.ptx': new Uint8Array(9) };
  const source: MenuPictureSource = {
    imageFile: async (image) => {
      asked.push(`${image.pack}:${image.id}`);
      if (image.id === 1) return 'menu/bg.png';
      if (image.id === 2) return 'menu/logo.ptx';
      throw new Error(`OSD resource ${image.pack}:${image.id} has no sourcefile`);
    },
    read: async (path) => files[path]!,
    picture: (path, bytes, part) => {
      if (part === 1) return new Uint8Array(path.endsWith('.ptx') ? 3 : 0);
      return new Uint8Array(bytes.length + 1);
    },
    makeUrl: (png) => `blob:png-${png.length}`,
    composeUrl: async (color, alpha) => `blob:composed-${color.length}-${alpha.length}`,
  };
  return { source, asked };
}

describe('main menu pictures', () => {
  test('each picture is loaded once; PTX pictures with alpha are put together; failures are reported and left out', async () => {
    const { source, asked } = fakeSource();
    const reports: string[] = [];
    const urls = await loadMenuPictures(
      [
        { pack: 'frontend.rpk', id: 1 },
        { pack: 'frontend.rpk', id: 2 },
        { pack: 'frontend.rpk', id: 1 },
        { pack: 'frontend.rpk', id: 7 },
      ],
      source,
      (message) => reports.push(message),
    );
    assert.deepEqual(asked.sort(), ['frontend.rpk:1', 'frontend.rpk:2', 'frontend.rpk:7']);
    assert.deepEqual(Object.fromEntries(urls), { 'frontend.rpk:1': 'blob:png-5', 'frontend.rpk:2': 'blob:composed-10-3' });
    assert.deepEqual(reports, ['Main menu picture frontend.rpk:7: OSD resource frontend.rpk:7 has no sourcefile']);
  });
});
