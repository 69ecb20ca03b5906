// The binding of the main menu preview's exports (engine/abi/menu_exports.h):
// open the game's MainMenu.java, move through its sliding menu, read the
// motions of its visuals and the message of each tick, close it.
import type { CoreCalls } from '../core/core_calls';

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
