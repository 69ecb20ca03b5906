// The workbench's "Main menu" action: reads the game's MainMenu.java, opens
// the core's preview of it and shows the menu view; a chosen entry and any
// failure are reported to the page.
import type { CoreCalls } from '../core/core_calls';
import { MenuCore, type MenuImage, type MenuItem } from './menu_core';
import { loadMenuPictures, menuImageKey, type MenuPictureSource } from './menu_images';
import { addMenuStyle } from './menu_style';
import { MenuView, menuImagesOf } from './menu_view';

export const MAIN_MENU_SOURCE = 'sl/scripts/game/src/MainMenu.java';

export interface MenuPreviewReport {
  chosen(item: MenuItem, command: number): void;
  failed(message: string): void;
  closed(): void;
  // A picture that could not be had (the menu draws the element without it).
  missingPicture?(message: string): void;
}

// Where the menu's pictures come from, given the preview's own core binding.
export type MenuPictures = (core: MenuCore) => Omit<MenuPictureSource, 'read'>;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// Opens the preview; resolves to the view, or null when it failed (reported).
export async function openMainMenuPreview(
  calls: CoreCalls,
  read: (path: string) => Promise<Uint8Array>,
  report: MenuPreviewReport,
  doc: Document = document,
  pictures?: MenuPictures,
): Promise<MenuView | null> {
  const core = new MenuCore(calls);
  let view: MenuView | null = null;
  try {
    // Game sources are windows-1252 text.
    const source = new TextDecoder('windows-1252').decode(await read(MAIN_MENU_SOURCE));
    const opened = core.open(source);
    const urls = pictures
      ? await loadMenuPictures(menuImagesOf(opened), { ...pictures(core), read }, (message) => report.missingPicture?.(message))
      : new Map<string, string>();
    addMenuStyle(doc);
    view = new MenuView(doc, doc.body, core, opened, {
      reported: (item, command) => report.chosen(item, command),
      closed: () => report.closed(),
      failed: (message) => report.failed(message),
      videoUrl: '/api/game/menu-video',
      imageUrl: (image: MenuImage) => urls.get(menuImageKey(image)) ?? null,
    });
  } catch (error) {
    report.failed(messageOf(error));
    return null;
  }
  return view;
}
