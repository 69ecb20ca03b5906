// The menu preview's own styles, added to the page once with the first view.
const MENU_CSS = `
.menu-preview { position: fixed; inset: 0; z-index: 1000; background: #000; display: flex; align-items: center; justify-content: center; }
.menu-stage { position: relative; width: min(100vw, calc(100vh * 16 / 9)); aspect-ratio: 16 / 9; overflow: hidden; background: #05070f; font-family: system-ui, sans-serif; }
.menu-video { position: absolute; inset: 0; width: 100%; height: 100%; object-fit: cover; z-index: 0; }
.menu-visual, .menu-item, .menu-arrow { position: absolute; transform: translate(-50%, -50%); background-size: 100% 100%; background-repeat: no-repeat; }
.menu-background { background-color: #0b1020; }
.menu-center-line { background-color: rgba(232, 163, 23, 0.18); }
.menu-logo, .menu-sublogo { background-color: rgba(128, 144, 255, 0.25); }
.menu-slider { position: absolute; inset: 0; z-index: 12; }
.menu-item { border: 2px solid #2c365a; border-radius: 8px; color: #cfd6ff; background-color: #141b33; font-size: clamp(10px, 1.4vw, 22px); cursor: pointer; }
.menu-item[aria-current="true"] { border-color: #e8a317; color: #fff; background-color: #22305a; }
.menu-arrow { border: 0; border-radius: 6px; color: #e8a317; background-color: rgba(20, 27, 51, 0.8); font-size: clamp(16px, 3vw, 48px); cursor: pointer; }
.menu-visual[data-picture="yes"], .menu-item[data-picture="yes"], .menu-arrow[data-picture="yes"] { background-color: transparent; }
.menu-text { position: absolute; color: #fff; white-space: nowrap; transform: translate(-50%, -50%); font-size: clamp(10px, 1.6vw, 26px); }
.menu-text[data-align="left"] { transform: translate(0, -50%); font-size: clamp(8px, 1vw, 16px); color: #8a93b8; }
`;

export function addMenuStyle(doc: Document): void {
  if (doc.getElementById('menu-preview-style')) return;
  const style = doc.createElement('style');
  style.id = 'menu-preview-style';
  style.textContent = MENU_CSS;
  doc.head.append(style);
}
