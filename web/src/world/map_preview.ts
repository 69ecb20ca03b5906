// "Preview map": the core loads the map (sources, chunks, object groups and
// their placements); this draws what it decided. Every ground chunk and
// every object group becomes instanced meshes under one "Static map" group,
// one instance per placement; the sky dome follows the camera, the scene
// takes the map's fog and background, and the lights the map's defaults.
import * as THREE from 'three';
import type { GameFileSource } from '../data/game_file_source';
import { textureListIndex, type ScxModel } from '../viewer/formats_core';
import type { ScxParseService } from '../viewer/scx_parse_service';
import { buildScxObject } from '../viewer/scx_object';
import type { TextureDecoder } from '../viewer/textures';
import type { Viewer } from '../viewer/viewer';
import type { MapCore, MapGroup, MapInfo } from './map_core';

export interface MapPreviewResult {
  summary: string;
  warnings: string[];
  info: MapInfo;
  drawCalls: number;
}

const HEMISPHERE_SKY = 0xe5efff;
const HEMISPHERE_GROUND = 0x47524b;
const SUN_COLOR = 0xffddb8;
const SKY_PREFIX = /^egbolt[-_]/i;

export class MapPreviewSuperseded extends Error {}

interface Built {
  model: ScxModel;
  object: THREE.Group;
}

export class MapPreview {
  private readonly shown = new THREE.Group();
  private sky: THREE.Object3D | null = null;
  private saved: { fog: THREE.Scene['fog']; background: THREE.Scene['background']; gridVisible: boolean; groundVisible: boolean } | null = null;

  constructor(
    private readonly viewer: Viewer,
    private readonly core: MapCore,
    private readonly parser: ScxParseService,
    private readonly textures: TextureDecoder,
  ) {
    this.shown.name = 'Static map';
  }

  async show(source: GameFileSource, pack: string, progress: (text: string) => void = () => {}): Promise<MapPreviewResult> {
    this.viewer.clear();
    const generation = this.viewer.generation;
    const check = () => {
      if (generation !== this.viewer.generation) throw new MapPreviewSuperseded('A newer preview replaced this one');
    };
    const info = await this.load(source, pack);
    check();
    const warnings = [...info.warnings];
    const root = new THREE.Group();
    root.name = 'Static map';
    const built = new Map<string, Promise<Built | null>>();
    const template = (groupPack: string, id: number) => {
      const key = `${groupPack}:${id}`;
      let pending = built.get(key);
      if (!pending) {
        pending = this.build(source, groupPack, id).catch((error: unknown) => {
          warnings.push(`0x${id.toString(16)}: ${error instanceof Error ? error.message : String(error)}`);
          return null;
        });
        built.set(key, pending);
      }
      return pending;
    };
    let done = 0;
    let drawCalls = 0;
    await Promise.all(
      info.groups.map(async (group) => {
        const made = await template(group.pack, group.renderId);
        check();
        if (made) drawCalls += this.addInstances(root, group, made.object);
        progress(`Map ${++done}/${info.groups.length}`);
      }),
    );
    check();
    this.viewer.model.add(root);
    await this.addSky(source, info.pack, template);
    check();
    this.applyScene(info);
    return {
      summary: `${info.pack} · ${info.progress} mesh sources · ${info.triangles} triangles · ${info.groups.length} groups · ${info.objects} objects`,
      warnings,
      info,
      drawCalls,
    };
  }

  // Puts the viewer back as it was before the first map.
  reset(): void {
    if (!this.saved) return;
    const scene = this.viewer.scene;
    scene.fog = this.saved.fog;
    scene.background = this.saved.background;
    this.viewer.grid.visible = this.saved.gridVisible;
    this.viewer.ground.visible = this.saved.groundVisible;
    this.saved = null;
    this.viewer.afterFrame = null;
  }

  // Asks the core until the load waits for nothing: packs go to the game
  // file source's store, every other file to the map's file list.
  private async load(source: GameFileSource, pack: string): Promise<MapInfo> {
    const askedPacks = new Set<string>();
    for (;;) {
      const answer = this.core.load(source.coreHandle, pack, true);
      if ('value' in answer) return answer.value;
      await Promise.all(
        answer.awaitedFiles.map(async (path) => {
          if (path.endsWith('.rpk') && !askedPacks.has(path)) {
            askedPacks.add(path);
            await source.pack(path).catch(() => {}); // a failed pack is remembered by the store
            return;
          }
          try {
            this.core.provideFile(source.coreHandle, path, await source.read(path));
          } catch (error) {
            this.core.failFile(source.coreHandle, path, error instanceof Error ? error.message : String(error));
          }
        }),
      );
    }
  }

  private async build(source: GameFileSource, pack: string, id: number): Promise<Built> {
    const info = await source.modelForResource(pack, id);
    const model = await this.parser.parse(await source.read(info.path));
    const loaded = await Promise.all(
      info.textures.map(async (path) => {
        if (!path) return null;
        try {
          return await this.textures.texture(await source.read(path), path);
        } catch {
          return null;
        }
      }),
    );
    const object = buildScxObject(model, loaded, textureListIndex);
    // Map materials: vertex colours multiply the diffuse colour, a lightmap
    // multiplies the lit colour through the second UV set.
    object.children.forEach((child, index) => {
      const mesh = child as THREE.Mesh;
      const scx = model.meshes[index];
      const material = mesh.material as THREE.MeshStandardMaterial;
      material.metalness = 0.12;
      if (scx.colors) material.vertexColors = true;
      if (scx.lightmapIndex !== null && scx.uv2) {
        const position = textureListIndex(scx.lightmapIndex, loaded.length);
        const lightmap = position === null ? null : loaded[position];
        if (lightmap) {
          material.lightMap = lightmap;
          material.lightMapIntensity = 1;
        }
      }
    });
    return { model, object };
  }

  // One instanced mesh per part: instance = placement × the part's own frame.
  private addInstances(root: THREE.Group, group: MapGroup, template: THREE.Group): number {
    const instances = group.instances ?? [];
    if (instances.length === 0) return 0;
    template.updateMatrixWorld(true);
    const placement = new THREE.Matrix4();
    const part = new THREE.Matrix4();
    let calls = 0;
    for (const child of template.children) {
      const source = child as THREE.Mesh;
      if (!source.isMesh) continue;
      const mesh = new THREE.InstancedMesh(source.geometry, source.material, instances.length);
      mesh.name = `map object ${group.alias}: ${source.name}`;
      // The sun's shadow map would draw every instance again; map shadows
      // come from the streamer's shadow selection, not from the preview.
      mesh.castShadow = false;
      mesh.receiveShadow = false;
      part.copy(child.matrixWorld);
      instances.forEach((instance, i) => {
        placement.fromArray(instance.matrix).multiply(part);
        mesh.setMatrixAt(i, placement);
        if (instance.paint !== undefined) mesh.setColorAt(i, new THREE.Color(instance.paint));
      });
      mesh.instanceMatrix.needsUpdate = true;
      mesh.computeBoundingSphere();
      mesh.userData.daypart = group.daypart;
      // Night variants wait for the night; the preview shows the day.
      mesh.visible = group.daypart !== 'night';
      root.add(mesh);
      calls++;
    }
    return calls;
  }

  private async addSky(
    source: GameFileSource,
    pack: string,
    template: (pack: string, id: number) => Promise<Built | null>,
  ): Promise<void> {
    const listing = await source.pack(pack);
    const entry = listing.entries.find((e) => e.type === 14 && SKY_PREFIX.test(e.alias));
    if (!entry) return;
    const made = await template(pack, entry.typeId);
    if (!made) return;
    const sky = made.object.clone(true);
    sky.name = `sky ${entry.alias}`;
    sky.traverse((child) => {
      const mesh = child as THREE.Mesh;
      if (!mesh.isMesh) return;
      const material = new THREE.MeshBasicMaterial({ vertexColors: true, fog: false, side: THREE.DoubleSide, depthWrite: false });
      mesh.material = material;
      mesh.renderOrder = -1000;
      mesh.frustumCulled = false;
    });
    this.viewer.model.add(sky);
    this.sky = sky;
  }

  private applyScene(info: MapInfo): void {
    const viewer = this.viewer;
    if (!this.saved) {
      this.saved = {
        fog: viewer.scene.fog,
        background: viewer.scene.background,
        gridVisible: viewer.grid.visible,
        groundVisible: viewer.ground.visible,
      };
    }
    const { fog } = info.scene;
    viewer.scene.fog = fog.enabled ? new THREE.Fog(fog.color, fog.near, fog.far) : null;
    viewer.scene.background = new THREE.Color(info.scene.background);
    viewer.grid.visible = false;
    viewer.ground.visible = false;
    const hemisphere = new THREE.HemisphereLight(HEMISPHERE_SKY, HEMISPHERE_GROUND, 2.5);
    hemisphere.name = 'map hemisphere';
    viewer.model.add(hemisphere);
    viewer.sun.color.set(SUN_COLOR);
    this.frame(info);
    const sky = this.sky;
    viewer.afterFrame = sky ? () => sky.position.copy(viewer.camera.position) : null;
  }

  // The camera looks over the ground from inside the fog's clear range.
  private frame(info: MapInfo): void {
    const bounds = new THREE.Box3();
    for (const mesh of info.meshes) {
      if (!mesh.bounds) continue;
      bounds.expandByPoint(new THREE.Vector3(...mesh.bounds.min));
      bounds.expandByPoint(new THREE.Vector3(...mesh.bounds.max));
    }
    if (bounds.isEmpty()) return;
    const centre = bounds.getCenter(new THREE.Vector3());
    const size = bounds.getSize(new THREE.Vector3());
    const reach = Math.min(Math.max(size.x, size.z) * 0.6, info.scene.fog.far * 0.45);
    const camera = this.viewer.camera;
    camera.near = info.scene.near;
    camera.far = info.scene.far;
    camera.position.set(centre.x + reach * 0.5, centre.y + reach * 0.2, centre.z + reach * 0.8);
    camera.updateProjectionMatrix();
    this.viewer.controls.target.copy(centre);
    this.viewer.controls.update();
  }
}
