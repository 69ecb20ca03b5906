// Which catalogue entries the workbench lists: a kind filter, a
// case-insensitive search over the path, and at most 250 entries shown.
import type { CatalogueRecord } from '../data/data_core';

export type CatalogueFilter = 'all' | 'models' | 'packages' | 'scripts' | 'cfg' | 'cars';

export const FILTERS: readonly { filter: CatalogueFilter; label: string }[] = [
  { filter: 'all', label: 'All' },
  { filter: 'models', label: 'Models' },
  { filter: 'packages', label: 'Packages' },
  { filter: 'scripts', label: 'Scripts' },
  { filter: 'cfg', label: 'CFG' },
  { filter: 'cars', label: 'Cars' },
];

export const LIST_LIMIT = 250;

const EXTENSIONS: Partial<Record<CatalogueFilter, string>> = {
  models: '.scx',
  packages: '.rpk',
  scripts: '.class',
  cfg: '.cfg',
};

export interface CatalogueListing {
  shown: CatalogueRecord[];
  found: string;
}

export function listCatalogue(
  files: readonly CatalogueRecord[],
  filter: CatalogueFilter,
  search: string,
  isVehicleSave: (path: string) => boolean,
): CatalogueListing {
  const needle = search.trim().toLowerCase();
  const extension = EXTENSIONS[filter];
  const matches = files.filter((file) => {
    const path = file.path.toLowerCase();
    if (extension && !path.endsWith(extension)) return false;
    if (filter === 'cars' && !isVehicleSave(file.path)) return false;
    return needle === '' || path.includes(needle);
  });
  const found = matches.length > LIST_LIMIT ? `${matches.length} found · showing first ${LIST_LIMIT}` : `${matches.length} found`;
  return { shown: matches.slice(0, LIST_LIMIT), found };
}

export function catalogueCounts(files: readonly CatalogueRecord[]): string {
  const count = (extension: string) => files.filter((file) => file.path.toLowerCase().endsWith(extension)).length;
  return `SCX ${count('.scx')} · RPK ${count('.rpk')} · CLASS ${count('.class')} · ${files.length} files`;
}
