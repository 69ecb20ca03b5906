// The main menu preview's pictures: each (pack, id) the menu shows is found
// by the core (its image file through the pack entries), read from the game,
// turned into a picture for display by the core and, for a PTX texture with
// an alpha image, put together on a canvas. All are loaded before the menu
// opens; one that cannot be had is drawn without a picture and reported.
import type { MenuImage } from './menu_core';

export interface MenuPictureSource {
  imageFile(image: MenuImage): Promise<string>;
  read(path: string): Promise<Uint8Array>;
  // Part 0: the picture (PNG, or a PTX texture's colour JPEG); part 1: its alpha JPEG, empty without one.
  picture(path: string, bytes: Uint8Array, part: 0 | 1): Uint8Array<ArrayBuffer>;
  makeUrl(png: Uint8Array<ArrayBuffer>): string;
  composeUrl(color: Uint8Array<ArrayBuffer>, alpha: Uint8Array<ArrayBuffer>): Promise<string>;
}

export const menuImageKey = (image: MenuImage): string => `${image.pack}:${image.id}`;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function urlOf(image: MenuImage, source: MenuPictureSource): Promise<string> {
  const path = await source.imageFile(image);
  const bytes = await source.read(path);
  const color = source.picture(path, bytes, 0);
  const alpha = source.picture(path, bytes, 1);
  return alpha.length > 0 ? source.composeUrl(color, alpha) : source.makeUrl(color);
}

// The URL of every picture that could be had, by menuImageKey; each
// (pack, id) is loaded once.
export async function loadMenuPictures(
  images: readonly MenuImage[],
  source: MenuPictureSource,
  report: (message: string) => void,
): Promise<Map<string, string>> {
  const unique = new Map(images.map((image) => [menuImageKey(image), image]));
  const urls = new Map<string, string>();
  await Promise.all(
    [...unique].map(async ([key, image]) => {
      try {
        urls.set(key, await urlOf(image, source));
      } catch (error) {
        report(`Main menu picture ${key}: ${messageOf(error)}`);
      }
    }),
  );
  return urls;
}
