import assert from 'node:assert/strict';
import { test } from 'node:test';
import { AudioGraph } from './audio_graph';

// A stand-in for the web view's audio context: nodes record their wiring
// and parameters, decoding answers a buffer for every path but one.
class FakeParam {
  value = 0;
  targets: [number, number][] = [];
  setTargetAtTime(value: number, _at: number, timeConstant: number) {
    this.targets.push([value, timeConstant]);
  }
}
class FakeNode {
  outputs: FakeNode[] = [];
  constructor(readonly kind: string) {}
  connect(target: FakeNode) {
    this.outputs.push(target);
    return target;
  }
  disconnect() {
    this.outputs = [];
  }
}
class FakeGain extends FakeNode {
  gain = new FakeParam();
  constructor() {
    super('gain');
  }
}
class FakeSource extends FakeNode {
  buffer: unknown = null;
  loop = false;
  playbackRate = new FakeParam();
  started: [number, number] | null = null;
  stoppedAt: number | null = null;
  onended: (() => void) | null = null;
  constructor() {
    super('source');
  }
  start(at: number, offset: number) {
    this.started = [at, offset];
  }
  stop(at: number) {
    this.stoppedAt = at;
  }
}
class FakeContext {
  currentTime = 0;
  state = 'running';
  destination = new FakeNode('destination');
  sources: FakeSource[] = [];
  panners: (FakeNode & Record<string, unknown>)[] = [];
  decoded: number[] = [];
  createGain() {
    return new FakeGain();
  }
  createAnalyser() {
    return Object.assign(new FakeNode('analyser'), { fftSize: 0 });
  }
  createDynamicsCompressor() {
    return Object.assign(new FakeNode('compressor'), {
      threshold: new FakeParam(),
      knee: new FakeParam(),
      ratio: new FakeParam(),
      attack: new FakeParam(),
      release: new FakeParam(),
    });
  }
  createBiquadFilter() {
    return Object.assign(new FakeNode('filter'), { type: '', frequency: new FakeParam(), Q: new FakeParam() });
  }
  createPanner() {
    const panner = Object.assign(new FakeNode('panner'), {
      positionX: new FakeParam(),
      positionY: new FakeParam(),
      positionZ: new FakeParam(),
    }) as unknown as FakeNode & Record<string, unknown>;
    this.panners.push(panner);
    return panner;
  }
  createBufferSource() {
    const source = new FakeSource();
    this.sources.push(source);
    return source;
  }
  async decodeAudioData(bytes: ArrayBuffer) {
    this.decoded.push(bytes.byteLength);
    return { duration: 2 };
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function graphWith(context: FakeContext, loads: string[]) {
  return new AudioGraph(context as unknown as BaseAudioContext, async (path) => {
    loads.push(path);
    if (path === 'missing.wav') throw new Error('Asset missing');
    return new ArrayBuffer(4);
  });
}

test('voices decode each path once and play through their bus with filter and panner', async () => {
  const context = new FakeContext();
  const loads: string[] = [];
  const graph = graphWith(context, loads);
  graph.apply([
    { op: 'start', voice: 1, bus: 'traffic', path: 'idle.wav', loop: true, offset: 0, lowpass: [850, 0.5], gain: 0.1, rate: 1.5, tc: 0.1, rtc: 0.1, pos: [1, 2, 3], ref: 4, max: 100, rolloff: 1.2 },
    { op: 'start', voice: 2, bus: 'collisions', path: 'idle.wav', loop: false, offset: 0.03, gain: 0.5, rate: 1, tc: 0, rtc: 0 },
    { op: 'start', voice: 3, bus: 'effects', path: 'missing.wav', loop: true, offset: 0, gain: 1, rate: 1, tc: 0, rtc: 0 },
  ]);
  await settle();
  assert.deepEqual(loads, ['idle.wav', 'missing.wav']);
  assert.equal(context.decoded.length, 1);
  assert.equal(context.sources.length, 2);
  const [idle, hit] = context.sources;
  assert.equal(idle.loop, true);
  assert.equal(idle.playbackRate.value, 1.5);
  assert.deepEqual(hit.started, [0, 0.03]);
  // gain → filter → panner → the traffic bus
  const gain = idle.outputs[0] as FakeGain;
  assert.equal(gain.gain.value, 0.1);
  const filter = gain.outputs[0] as FakeNode & { frequency: FakeParam };
  assert.equal(filter.kind, 'filter');
  assert.equal(filter.frequency.value, 850);
  const panner = filter.outputs[0] as FakeNode & Record<string, unknown>;
  assert.equal(panner.kind, 'panner');
  assert.equal(panner.panningModel, 'HRTF');
  assert.equal(panner.refDistance, 4);
  assert.equal(panner.rolloffFactor, 1.2);
  assert.equal(panner.outputs[0], graph.bus('traffic'));
  // The hit goes through the compressor into the effects bus.
  const bus = (hit.outputs[0] as FakeGain).outputs[0];
  assert.equal(bus, graph.bus('collisions'));
  const compressor = bus.outputs[0];
  assert.equal(compressor.kind, 'compressor');
  assert.equal(compressor.outputs[0], graph.bus('effects'));
  // The missing file left no voice behind.
  assert.equal(graph.voiceCount, 2);
});

test('updates glide, stops fade, bus gains follow', async () => {
  const context = new FakeContext();
  const graph = graphWith(context, []);
  graph.apply([{ op: 'start', voice: 7, bus: 'engine', path: 'low.wav', loop: true, offset: 0, gain: 0, rate: 1, tc: 0.07, rtc: 0.05, pos: [0, 0, 0] }]);
  await settle();
  const source = context.sources[0];
  graph.apply([
    { op: 'update', voice: 7, gain: 0.4, rate: 2, tc: 0.07, rtc: 0.05, pos: [5, 0, 1] },
    { op: 'bus', bus: 'master', gain: 0.3, tc: 0.05 },
  ]);
  assert.deepEqual(source.playbackRate.targets, [[2, 0.05]]);
  assert.deepEqual((source.outputs[0] as FakeGain).gain.targets, [[0.4, 0.07]]);
  assert.equal((context.panners[0].positionX as FakeParam).value, 5);
  assert.deepEqual((graph.bus('master') as unknown as FakeGain).gain.targets, [[0.3, 0.05]]);
  graph.apply([{ op: 'stop', voice: 7, tc: 0.02 }]);
  assert.equal(source.stoppedAt, 0.02);
  assert.equal(graph.voiceCount, 0);
});
