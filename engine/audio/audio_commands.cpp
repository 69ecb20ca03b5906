/*
 * Names the command kinds and buses, hands out voice ids, and writes a frame's commands as the
 * JSON array the shell reads. Each command becomes one object with "op" first, then the fields its
 * kind uses. Start and Update share the gain, rate and panner fields through one fallthrough.
 * Every floating value is narrowed to float in the output.
 */
#include "engine/audio/audio_commands.h"

#include "engine/data/json_writer.h"

namespace velk::audio {
namespace {

const char* kindName(AudioCommand::Kind kind) {
    switch (kind) {
        case AudioCommand::Kind::Start: return "start";
        case AudioCommand::Kind::Update: return "update";
        case AudioCommand::Kind::Stop: return "stop";
        case AudioCommand::Kind::BusGain: return "bus";
        case AudioCommand::Kind::MusicPlay: return "music.play";
        case AudioCommand::Kind::MusicStop: return "music.stop";
        case AudioCommand::Kind::MusicVolume: return "music.volume";
    }
    // Reached only for a value that names no enumerator.
    return "?";
}

void writeVec3(JsonWriter& json, const Vec3& v) {
    // Positions are written as a three-element array of floats.
    json.beginArray().value(float(v[0])).value(float(v[1])).value(float(v[2])).endArray();
}

}  // namespace

const char* busName(AudioBus bus) {
    switch (bus) {
        case AudioBus::Master: return "master";
        case AudioBus::Engine: return "engine";
        case AudioBus::Effects: return "effects";
        case AudioBus::Collisions: return "collisions";
        case AudioBus::Traffic: return "traffic";
        case AudioBus::Ambient: return "ambient";
        case AudioBus::Script: return "script";
    }
    return "?";
}

int nextVoiceId() {
    // Counts up from 0, so the first id handed out is 1.
    static int next = 0;
    return ++next;
}

std::string audioCommandsJson(const AudioCommands& commands) {
    JsonWriter json;
    writeAudioCommands(json, commands);
    return json.take();
}

// Ints, bools and strings are written as they are; gains, times and distances are written as
// floats.
void writeAudioCommands(JsonWriter& json, const AudioCommands& commands) {
    json.beginArray();
    for (const AudioCommand& c : commands) {
        json.beginObject().key("op").value(kindName(c.kind));
        switch (c.kind) {
            case AudioCommand::Kind::MusicPlay: json.key("path").value(c.path).key("gain").value(float(c.gain)); break;
            case AudioCommand::Kind::MusicStop: break;
            case AudioCommand::Kind::MusicVolume: json.key("gain").value(float(c.gain)); break;
            case AudioCommand::Kind::BusGain:
                // "tc" here is the time constant the bus gain glides with.
                json.key("bus").value(busName(c.bus)).key("gain").value(float(c.gain)).key("tc").value(float(c.timeConstant));
                break;
            case AudioCommand::Kind::Stop:
                // The stop's "tc" is the fade the shell applies.
                json.key("voice").value(c.voice).key("tc").value(float(c.timeConstant));
                break;
            case AudioCommand::Kind::Start:
                json.key("voice").value(c.voice).key("bus").value(busName(c.bus)).key("path").value(c.path);
                json.key("loop").value(c.loop).key("offset").value(float(c.offset));
                // Written only when lowpassHz > 0, as [hz, q].
                if (c.lowpassHz > 0) json.key("lowpass").beginArray().value(float(c.lowpassHz)).value(float(c.lowpassQ)).endArray();
                // Start has already written "voice", so the shared part below must not write it
                // again.
                [[fallthrough]];
            case AudioCommand::Kind::Update:
                // Only Update writes its voice here, which keeps a Start object free of a
                // duplicate "voice" key.
                if (c.kind == AudioCommand::Kind::Update) json.key("voice").value(c.voice);
                json.key("gain").value(float(c.gain)).key("rate").value(float(c.rate)).key("tc").value(float(c.timeConstant));
                json.key("rtc").value(float(c.rateTimeConstant));
                // A voice without a panner gets no pos, ref, max or rolloff keys.
                if (c.panner) {
                    json.key("pos");
                    writeVec3(json, c.panner->position);
                    json.key("ref").value(float(c.panner->refDistance)).key("max").value(float(c.panner->maxDistance));
                    json.key("rolloff").value(float(c.panner->rolloff));
                }
                break;
        }
        json.endObject();
    }
    json.endArray();
}

}  // namespace velk::audio
