// The binding of the main menu preview's exports (engine/abi/menu_exports.h):
// open the game's MainMenu.java, move through its sliding menu, read the
// motions of its visuals and the message of each tick, close it.
import type { CoreCalls, Lookup } from '../core/core_calls';

export interface MenuImage {
  pack: string;
  id: number;
}

export interface MenuItem {
  width: number;
  height: number;
  depth: number;
  active: MenuImage;
  disabled: MenuImage;
  command: number;
  label: string;
}

export interface MenuOpened {
  items: MenuItem[];
  selected: number;
  spacing: number;
  y: number;
  speed: number;
  version: string;
}

export interface MenuActionResult {
  selected: number;
  command: number | null; // the command the menu executed, if any
}

export interface MenuMotion {
  target: string; // "center_line", "slider", "logo", "sublogo", ...
  operation: 'runAnimation' | 'reverseAnimation' | 'teleport';
  speed: number;
  steps: number;
  direction: number;
  axis: string; // "X" or "Y"
}

export interface MenuMessage {
  text: string;
  color: number; // 0xAARRGGBB
}

export type MenuActionName = 'left' | 'right' | 'select';

// What the menu view needs of the core (the tests give it a fake).
export interface MenuPort {
  action(action: MenuActionName): MenuActionResult;
  primary(): MenuMotion[];
  cleanup(): MenuMotion[];
  tick(): MenuMessage;
  close(): void;
}

export class MenuCore implements MenuPort {
  constructor(private readonly calls: CoreCalls) {}

  // The image file of a (pack, id) over a data source handle (a lookup that may wait for packs).
  imageSource(source: number, image: MenuImage): Lookup<{ path: string }> {
    return this.calls.lookup('velk_menu_image_source', source, image.pack, image.id >>> 0);
  }

  // A picture file for display: part 0 its PNG (or a PTX texture's colour
  // JPEG), part 1 a PTX texture's alpha JPEG (empty without one).
  picture(path: string, bytes: Uint8Array, part: 0 | 1): Uint8Array<ArrayBuffer> {
    return this.calls.bytes('velk_menu_picture', path, bytes, part);
  }

  // Opens the preview over the MainMenu.java text and enters the menu; a failure throws its message.
  open(source: string): MenuOpened {
    return this.calls.json<MenuOpened>('velk_menu_open', source);
  }

  action(action: MenuActionName): MenuActionResult {
    return this.calls.json<MenuActionResult>('velk_menu_action', action);
  }

  primary(): MenuMotion[] {
    return this.calls.json<MenuMotion[]>('velk_menu_primary');
  }

  cleanup(): MenuMotion[] {
    return this.calls.json<MenuMotion[]>('velk_menu_cleanup');
  }

  tick(): MenuMessage {
    return this.calls.json<MenuMessage>('velk_menu_tick');
  }

  close(): void {
    this.calls.call('velk_menu_close');
  }
}
