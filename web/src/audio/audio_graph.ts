// The page's audio graph: one audio context with the buses the core's
// commands name, voices made of a buffer source, a gain, an optional
// low-pass filter and an optional HRTF panner, and buffers decoded once per
// game path. The vehicle's master bus takes the engine and effects buses;
// collision one-shots pass a compressor into the effects bus; traffic,
// ambience and the scripts' effects have buses of their own. Everything,
// the music included, meets in one output with an analyser before the
// speakers. The context starts suspended until a user gesture and is
// suspended while the page is hidden.
import type { AudioBusName, AudioCommand, VoicePlacement } from './audio_commands';

export type BufferLoader = (path: string) => Promise<ArrayBuffer>;

interface Voice {
  source: AudioBufferSourceNode | null;
  gain: GainNode;
  panner: PannerNode | null;
  filter: BiquadFilterNode | null;
  stopped: boolean;
  rate: number;
}

const BUSES: readonly AudioBusName[] = ['master', 'engine', 'effects', 'collisions', 'traffic', 'ambient', 'script'];

export class AudioGraph {
  readonly output: GainNode;
  readonly analyser: AnalyserNode;
  private readonly buses = new Map<AudioBusName, AudioNode & { gain?: AudioParam }>();
  private readonly voices = new Map<number, Voice>();
  private readonly buffers = new Map<string, Promise<AudioBuffer | null>>();
  private disposed = false;

  constructor(
    readonly context: BaseAudioContext & { resume?: () => Promise<void>; suspend?: () => Promise<void>; close?: () => Promise<void> },
    private readonly load: BufferLoader,
    // A voice of the scripts' effects ended; the core frees its slot.
    private readonly ended: (voice: number) => void = () => {},
  ) {
    this.output = context.createGain();
    this.analyser = context.createAnalyser();
    this.analyser.fftSize = 2048;
    this.output.connect(this.analyser);
    this.analyser.connect(context.destination);
    for (const name of BUSES) {
      const gain = context.createGain();
      this.buses.set(name, gain);
    }
    this.bus('master').connect(this.output);
    this.bus('engine').connect(this.bus('master'));
    this.bus('effects').connect(this.bus('master'));
    // Hits are loud and sudden: a compressor keeps them from clipping.
    const compressor = context.createDynamicsCompressor();
    compressor.threshold.value = -7;
    compressor.knee.value = 4;
    compressor.ratio.value = 4;
    compressor.attack.value = 0.002;
    compressor.release.value = 0.12;
    this.bus('collisions').connect(compressor);
    compressor.connect(this.bus('effects'));
    for (const name of ['traffic', 'ambient', 'script'] as const) this.bus(name).connect(this.output);
  }

  get voiceCount(): number {
    return this.voices.size;
  }

  // How many distinct paths were asked to decode.
  get decodedPaths(): number {
    return this.buffers.size;
  }

  apply(commands: readonly AudioCommand[]): void {
    if (this.disposed) return;
    for (const command of commands) {
      switch (command.op) {
        case 'start':
          this.start(command);
          break;
        case 'update':
          this.update(command.voice, command.gain, command.rate, command.tc, command.rtc, command);
          break;
        case 'stop':
          this.stop(command.voice, command.tc);
          break;
        case 'bus':
          this.glide((this.bus(command.bus) as GainNode).gain, command.gain, command.tc);
          break;
        default:
          break; // music commands belong to the music player
      }
    }
  }

  // The master bus's peak level now (0..1), for checks that sound plays.
  peak(): number {
    const samples = new Float32Array(this.analyser.fftSize);
    this.analyser.getFloatTimeDomainData(samples);
    let peak = 0;
    for (const value of samples) peak = Math.max(peak, Math.abs(value));
    return peak;
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    for (const voice of this.voices.keys()) this.stop(voice, 0);
    void this.context.close?.();
  }

  bus(name: AudioBusName): AudioNode {
    const bus = this.buses.get(name);
    if (!bus) throw new Error(`Unknown audio bus ${name}`);
    return bus;
  }

  private buffer(path: string): Promise<AudioBuffer | null> {
    let pending = this.buffers.get(path);
    if (!pending) {
      // A missing or undecodable file is left out: the voice stays silent.
      pending = this.load(path)
        .then((bytes) => this.context.decodeAudioData(bytes))
        .catch(() => null);
      this.buffers.set(path, pending);
    }
    return pending;
  }

  private start(command: Extract<AudioCommand, { op: 'start' }>): void {
    const gain = this.context.createGain();
    gain.gain.value = command.gain;
    let head: AudioNode = gain;
    let filter: BiquadFilterNode | null = null;
    if (command.lowpass) {
      filter = this.context.createBiquadFilter();
      filter.type = 'lowpass';
      filter.frequency.value = command.lowpass[0];
      filter.Q.value = command.lowpass[1];
      head.connect(filter);
      head = filter;
    }
    let panner: PannerNode | null = null;
    if (command.pos) {
      panner = this.context.createPanner();
      panner.panningModel = 'HRTF';
      panner.distanceModel = 'inverse';
      this.place(panner, command);
      head.connect(panner);
      head = panner;
    }
    head.connect(this.bus(command.bus));
    const voice: Voice = { source: null, gain, panner, filter, stopped: false, rate: command.rate };
    this.voices.set(command.voice, voice);
    void this.buffer(command.path).then((buffer) => {
      if (voice.stopped || this.disposed) return;
      if (!buffer) {
        this.release(command.voice, voice);
        return;
      }
      const source = this.context.createBufferSource();
      source.buffer = buffer;
      source.loop = command.loop;
      source.playbackRate.value = voice.rate;
      source.connect(gain);
      source.onended = () => this.release(command.voice, voice);
      source.start(this.context.currentTime, Math.min(command.offset, buffer.duration));
      voice.source = source;
    });
  }

  private update(id: number, gain: number, rate: number, tc: number, rtc: number, placement: VoicePlacement): void {
    const voice = this.voices.get(id);
    if (!voice) return;
    this.glide(voice.gain.gain, gain, tc);
    voice.rate = rate;
    if (voice.source) this.glide(voice.source.playbackRate, rate, rtc);
    if (voice.panner && placement.pos) this.place(voice.panner, placement);
  }

  private stop(id: number, fade: number): void {
    const voice = this.voices.get(id);
    if (!voice) return;
    voice.stopped = true;
    this.voices.delete(id);
    const at = this.context.currentTime + Math.max(0, fade);
    if (fade > 0) this.glide(voice.gain.gain, 0, fade / 3);
    try {
      voice.source?.stop(at);
    } catch {
      // a source that never started or already stopped
    }
  }

  private release(id: number, voice: Voice): void {
    if (this.voices.get(id) === voice) this.voices.delete(id);
    voice.gain.disconnect();
    voice.filter?.disconnect();
    voice.panner?.disconnect();
    if (!voice.stopped) this.ended(id);
    voice.stopped = true;
  }

  private place(panner: PannerNode, placement: VoicePlacement): void {
    const [x, y, z] = placement.pos ?? [0, 0, 0];
    panner.positionX.value = x;
    panner.positionY.value = y;
    panner.positionZ.value = z;
    if (placement.ref !== undefined) panner.refDistance = placement.ref;
    if (placement.max !== undefined) panner.maxDistance = placement.max;
    if (placement.rolloff !== undefined) panner.rolloffFactor = placement.rolloff;
  }

  // Glides a parameter with the time constant the core gave (0: at once).
  private glide(param: AudioParam, value: number, timeConstant: number): void {
    const target = Number.isFinite(value) ? value : 0;
    if (timeConstant > 0) param.setTargetAtTime(target, this.context.currentTime, timeConstant);
    else param.value = target;
  }
}
