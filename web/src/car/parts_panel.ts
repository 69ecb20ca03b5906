// The parts panel: the assembled car's tree as a list, one row per part
// (slot on its parent, alias, pack:id, condition), indented by depth.
// Selecting a row reports its part number.
import type { CarAssembly, CarPart } from './car_core';

export interface PartRow {
  part: number;
  depth: number;
  slot: string;
  alias: string;
  resource: string;
  condition: string;
}

// The rows of the tree, depth first from the root (which hangs on no slot).
export function partRows(assembly: CarAssembly): PartRow[] {
  const rows: PartRow[] = [];
  const visit = (part: CarPart, depth: number) => {
    rows.push({
      part: part.part,
      depth,
      slot: part.parentSlot === undefined ? 'root' : `slot ${part.parentSlot}`,
      alias: part.alias,
      resource: `${part.pack}:${part.id}`,
      condition: `${Math.round(part.condition * 100)}%`,
    });
    for (const child of part.children) visit(child, depth + 1);
  };
  visit(assembly.root, 0);
  return rows;
}

export class PartsPanel {
  private selected: number | null = null;

  constructor(
    private readonly list: HTMLElement,
    private readonly onSelect: (part: number | null) => void,
  ) {}

  show(assembly: CarAssembly | null): void {
    this.list.replaceChildren();
    this.selected = null;
    if (!assembly) return;
    const doc = this.list.ownerDocument;
    for (const row of partRows(assembly)) {
      const item = doc.createElement('li');
      item.className = 'car-part';
      item.dataset.part = String(row.part);
      item.setAttribute('role', 'option');
      item.style.paddingLeft = `${row.depth * 14 + 6}px`;
      for (const [name, value] of [['slot', row.slot], ['alias', row.alias], ['resource', row.resource], ['condition', row.condition]]) {
        const cell = doc.createElement('span');
        cell.className = `car-part-${name}`;
        cell.textContent = value;
        item.append(cell);
      }
      item.addEventListener('click', () => this.select(this.selected === row.part ? null : row.part));
      this.list.append(item);
    }
  }

  select(part: number | null): void {
    this.selected = part;
    for (const item of this.list.querySelectorAll<HTMLElement>('li.car-part')) {
      item.setAttribute('aria-selected', String(item.dataset.part === String(part)));
    }
    this.onSelect(part);
  }
}
