import assert from 'node:assert/strict';
import { test } from 'node:test';
import { catalogueCounts, listCatalogue } from './catalogue_filter';

const files = [
  { path: 'cars/A.scx', size: 1 },
  { path: 'cars/a.rpk', size: 1 },
  { path: 'scripts/Main.class', size: 1 },
  { path: 'cars/a.cfg', size: 1 },
  { path: 'save/cars/Mine', size: 1 },
];
const vehicle = (path: string) => path.toLowerCase().startsWith('save/cars/');

test('filters by kind and searches paths case-insensitively', () => {
  assert.deepEqual(listCatalogue(files, 'models', '', vehicle).shown.map((f) => f.path), ['cars/A.scx']);
  assert.deepEqual(listCatalogue(files, 'cars', '', vehicle).shown.map((f) => f.path), ['save/cars/Mine']);
  assert.deepEqual(listCatalogue(files, 'all', 'CARS/A', vehicle).shown.map((f) => f.path), ['cars/A.scx', 'cars/a.rpk', 'cars/a.cfg']);
  assert.equal(listCatalogue(files, 'scripts', 'x', vehicle).found, '0 found');
  assert.equal(catalogueCounts(files), 'SCX 1 · RPK 1 · CLASS 1 · 5 files');
});

test('lists at most 250 entries', () => {
  const many = Array.from({ length: 300 }, (_, i) => ({ path: `f${i}.scx`, size: 0 }));
  const listing = listCatalogue(many, 'all', '', vehicle);
  assert.equal(listing.shown.length, 250);
  assert.equal(listing.found, '300 found · showing first 250');
  assert.equal(listCatalogue(many.slice(0, 250), 'all', '', vehicle).found, '250 found');
});
