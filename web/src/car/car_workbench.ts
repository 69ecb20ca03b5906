// The workbench's car view: "Assemble Rovuda" in the bar, and "Create in
// world" for each car resource of a pack selected in the catalogue. The
// core assembles the car; this side draws every part at the matrix the core
// gave, lists the tree in the parts panel (selecting a row lights its part)
// and plots the engine's dyno curve. A car that fails shows why in the
// diagnostics line.
import type { CoreCalls } from '../core/core_calls';
import type { GameFileSource } from '../data/game_file_source';
import type { ViewerKit } from '../viewer/viewer_kit';
import { CarCore, type CarAssembly } from './car_core';
import { buildCarModel, highlightPart, type CarModel } from './car_model';
import { drawDynoPlot } from './dyno_plot';
import { PartsPanel } from './parts_panel';

export const ROVUDA = { pack: 'cars/racers/Rovuda.rpk', id: 6 };

const STYLE = `
.car-panel { margin-top: 12px; display: grid; grid-template-columns: 1fr; gap: 8px; }
.car-panel[hidden] { display: none; }
.car-create button { margin: 0 6px 6px 0; }
.car-parts { list-style: none; margin: 0; padding: 0; max-height: 16em; overflow: auto; font-family: ui-monospace, monospace; font-size: 12px; }
.car-part { display: grid; grid-template-columns: 6em 1.6fr 1.6fr 3.5em; gap: 6px; padding: 2px 6px; cursor: pointer; }
.car-part[aria-selected="true"] { background: #5a3411; }
.car-dyno { width: 100%; height: auto; background: #161d23; border-radius: 6px; }
.car-dyno-caption { font-family: ui-monospace, monospace; font-size: 12px; margin: 0; }
`;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

interface CarElements {
  panel: HTMLElement;
  create: HTMLElement;
  parts: HTMLElement;
  dyno: HTMLCanvasElement;
  dynoCaption: HTMLElement;
}

// The panel's elements, added below the inspector.
function addElements(doc: Document, below: HTMLElement): CarElements {
  const style = doc.createElement('style');
  style.textContent = STYLE;
  doc.head.append(style);
  const panel = doc.createElement('section');
  panel.className = 'car-panel';
  panel.id = 'car-panel';
  panel.setAttribute('aria-label', 'Car');
  const create = doc.createElement('div');
  create.className = 'car-create';
  create.id = 'car-create';
  const parts = doc.createElement('ul');
  parts.className = 'car-parts';
  parts.id = 'car-parts';
  parts.setAttribute('role', 'listbox');
  const dyno = doc.createElement('canvas');
  dyno.className = 'car-dyno';
  dyno.id = 'car-dyno';
  dyno.width = 640;
  dyno.height = 240;
  dyno.hidden = true;
  const dynoCaption = doc.createElement('p');
  dynoCaption.className = 'car-dyno-caption';
  dynoCaption.id = 'car-dyno-caption';
  panel.append(create, parts, dyno, dynoCaption);
  below.after(panel);
  return { panel, create, parts, dyno, dynoCaption };
}

export class CarWorkbench {
  private readonly core: CarCore;
  private readonly elements: CarElements;
  private readonly panel: PartsPanel;
  private model: CarModel | null = null;
  private request = 0;

  constructor(
    calls: CoreCalls,
    private readonly kit: ViewerKit | null,
    private readonly source: () => GameFileSource | null,
    private readonly diagnostics: HTMLElement,
    private readonly inspector: HTMLElement,
    bar: HTMLElement,
  ) {
    this.core = new CarCore(calls);
    const doc = inspector.ownerDocument;
    this.elements = addElements(doc, inspector);
    this.panel = new PartsPanel(this.elements.parts, (part) => {
      if (this.model) highlightPart(this.model, part);
      doc.body.dataset.carSelected = part === null ? '' : String(part);
    });
    const assemble = doc.createElement('button');
    assemble.type = 'button';
    assemble.className = 'bar-action';
    assemble.id = 'assemble-rovuda';
    assemble.textContent = 'Assemble Rovuda';
    assemble.addEventListener('click', () => void this.show(ROVUDA.pack, ROVUDA.id));
    bar.append(assemble);
  }

  // Forgets the shown car (a new source, another file shown).
  reset(): void {
    this.request++;
    this.model = null;
    this.panel.show(null);
    this.elements.create.replaceChildren();
    this.elements.dyno.hidden = true;
    this.elements.dynoCaption.textContent = '';
  }

  // Offers "Create in world" for the car resources of a pack the catalogue selected.
  async offerPack(path: string): Promise<void> {
    const request = this.request;
    const source = this.source();
    this.elements.create.replaceChildren();
    if (!source || !/\.rpk$/i.test(path)) return;
    let cars: { id: number; alias: string }[];
    try {
      const pack = await source.pack(path);
      cars = pack.entries
        .filter((entry) => entry.properties?.some((p) => p.key === 'native' && /^car\s/i.test(p.value)))
        .map((entry) => ({ id: entry.typeId, alias: entry.alias }));
    } catch {
      return; // the inspector already tells what is wrong with the pack
    }
    if (request !== this.request) return;
    for (const car of cars) {
      const button = this.elements.create.ownerDocument.createElement('button');
      button.type = 'button';
      button.className = 'car-create-in-world';
      button.textContent = `Create in world: ${car.alias || car.id}`;
      button.dataset.id = String(car.id);
      button.addEventListener('click', () => void this.show(path, car.id));
      this.elements.create.append(button);
    }
  }

  // Assembles the car and shows it, its parts and its engine's curve.
  async show(pack: string, id: number): Promise<void> {
    const request = ++this.request;
    const body = this.diagnostics.ownerDocument.body;
    const current = () => request === this.request;
    const source = this.source();
    this.model = null;
    this.panel.show(null);
    this.elements.dyno.hidden = true;
    this.elements.dynoCaption.textContent = '';
    delete body.dataset.car;
    delete body.dataset.dyno;
    if (!source) return this.failed('no game folder');
    if (!this.kit) return this.failed('no 3D view');
    const kit = this.kit;
    this.diagnostics.textContent = `Assembling ${pack}:${id}…`;
    let assembly: CarAssembly;
    let model: CarModel;
    try {
      assembly = await this.core.assemble(source, pack, id);
      if (!current()) return;
      model = await buildCarModel(kit, (path) => source.read(path), assembly);
    } catch (error) {
      if (current()) this.failed(messageOf(error));
      return;
    }
    if (!current()) return;
    // What the view showed stays until the car is ready to replace it.
    kit.viewer.clear();
    kit.viewer.model.add(model.object);
    kit.viewer.frameObject(model.object);
    this.model = model;
    const warnings = [...assembly.warnings, ...model.warnings];
    this.diagnostics.textContent =
      `${assembly.root.alias} · ${assembly.partCount} parts · ${warnings.length} warning${warnings.length === 1 ? '' : 's'}`;
    this.inspector.textContent = warnings.length ? warnings.join('\n') : `${pack}:${id}\nNo warnings.`;
    this.panel.show(assembly);
    body.dataset.car = 'shown';
    await this.showDyno(source, pack, id, current);
  }

  private async showDyno(source: GameFileSource, pack: string, id: number, current: () => boolean): Promise<void> {
    const body = this.diagnostics.ownerDocument.body;
    try {
      const report = await this.core.dyno(source, pack, id);
      if (!current()) return;
      this.elements.dyno.hidden = false;
      drawDynoPlot(this.elements.dyno, report);
      this.elements.dynoCaption.textContent =
        `Dyno ${report.part}: ${report.maxTorque.toFixed(1)} N·m at ${report.torqueRpm} rpm, ` +
        `${report.maxHp.toFixed(1)} hp at ${report.hpRpm} rpm`;
      body.dataset.dyno = 'drawn';
    } catch (error) {
      if (!current()) return;
      this.elements.dynoCaption.textContent = `Dyno unavailable: ${messageOf(error)}`;
      body.dataset.dyno = 'failed';
    }
  }

  private failed(message: string): void {
    this.diagnostics.textContent = `Drive unavailable: ${message}`;
    this.inspector.textContent = `The car could not be assembled: ${message}`;
    this.diagnostics.ownerDocument.body.dataset.car = 'failed';
  }
}
