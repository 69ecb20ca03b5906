// The catalogue list of the workbench: filter buttons, the search box, the
// counts and the (at most 250) listed entries. Selecting an entry reports it.
import type { CatalogueRecord } from '../data/data_core';
import { catalogueCounts, FILTERS, listCatalogue, type CatalogueFilter } from './catalogue_filter';

export interface CatalogueElements {
  filters: HTMLElement;
  counts: HTMLElement;
  found: HTMLElement;
  list: HTMLElement;
}

export class CatalogueView {
  private files: readonly CatalogueRecord[] = [];
  private filter: CatalogueFilter = 'all';
  private readonly search: HTMLInputElement;
  private readonly buttons = new Map<CatalogueFilter, HTMLButtonElement>();

  constructor(
    private readonly elements: CatalogueElements,
    private readonly isVehicleSave: (path: string) => boolean,
    private readonly onSelect: (record: CatalogueRecord) => void,
  ) {
    for (const { filter, label } of FILTERS) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.dataset.filter = filter;
      button.addEventListener('click', () => this.setFilter(filter));
      this.buttons.set(filter, button);
      elements.filters.append(button);
    }
    this.search = document.createElement('input');
    this.search.type = 'search';
    this.search.placeholder = 'Search paths';
    this.search.id = 'catalogue-search';
    this.search.addEventListener('input', () => this.render());
    elements.filters.append(this.search);
    this.setFilter('all');
  }

  show(files: readonly CatalogueRecord[]): void {
    this.files = files;
    this.elements.counts.textContent = catalogueCounts(files);
    this.render();
  }

  private setFilter(filter: CatalogueFilter): void {
    this.filter = filter;
    for (const [name, button] of this.buttons) button.setAttribute('aria-pressed', String(name === filter));
    this.render();
  }

  private render(): void {
    const listing = listCatalogue(this.files, this.filter, this.search.value, this.isVehicleSave);
    this.elements.found.textContent = listing.found;
    const items = listing.shown.map((record) => {
      const item = document.createElement('li');
      item.setAttribute('role', 'option');
      item.dataset.path = record.path;
      const path = document.createElement('span');
      path.textContent = record.path;
      const size = document.createElement('span');
      size.className = 'size';
      size.textContent = `${record.size} B`;
      item.append(path, size);
      item.addEventListener('click', () => {
        for (const other of this.elements.list.children) other.removeAttribute('aria-selected');
        item.setAttribute('aria-selected', 'true');
        this.onSelect(record);
      });
      return item;
    });
    this.elements.list.replaceChildren(...items);
  }
}
