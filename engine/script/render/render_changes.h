// What the scripts' render natives tell the scene: one record per change of a
// render instance (a mesh, a camera or both), holding the instance's whole
// current state, so that the receiver needs no memory of earlier records
// beyond the instance's handle. The game runtime collects the records into
// the batch it hands the shell (as JSON) and the command line (as text lines).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/latest_records.h"
#include "engine/data/json_writer.h"

namespace velk::script::render {

// A camera's settings, as Camera.create records them.
struct RenderCameraSettings {
    std::uint32_t viewport = 0;  // the id of the viewport the camera draws into
    std::int32_t priority = 0;   // the highest priority among the cameras is the one shown
    float halfAov = 0;           // half the vertical angle of view, in radians
    float nearPlane = 0;
    float farPlane = 0;
    float lodBias = 0;
    float lodAmp = 0;
    std::int32_t culling = 0;
    std::int32_t planeTest = 0;

    friend bool operator==(const RenderCameraSettings&, const RenderCameraSettings&) = default;
};

// A mesh animation attached to an instance. Playing it is the scene's; the
// core only keeps what the scripts asked for.
struct RenderAnimationState {
    std::string pack;  // the animation resource
    std::uint32_t id = 0;
    float speed = 1;
    float fade = 0;
    bool playing = false;
    bool loop = false;
    float position = 0;  // in the animation's own time units
    std::uint32_t revision = 0;  // raised on every change

    friend bool operator==(const RenderAnimationState&, const RenderAnimationState&) = default;
};

struct RenderInstanceRecord {
    std::uint32_t nodeId = 0;
    // The instance left the scene; no other field counts then.
    bool removed = false;
    std::uint32_t parentNodeId = 0;  // 0: the root of the scripts' scene
    std::string alias;
    // The mesh the instance shows; an empty pack: none (a camera, a bare node).
    std::string meshPack;
    std::uint32_t meshResourceId = 0;
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> orientation{0, 0, 0};  // yaw, pitch, roll in radians
    std::array<float, 3> meshScale{1, 1, 1};
    std::optional<std::uint32_t> color;  // ARGB
    std::optional<RenderCameraSettings> camera;
    std::optional<RenderAnimationState> animation;

    bool hasMesh() const { return !meshPack.empty(); }

    friend bool operator==(const RenderInstanceRecord&, const RenderInstanceRecord&) = default;
};

// Where the natives announce changes. Announcing never fails.
class RenderChangeSink {
public:
    virtual ~RenderChangeSink() = default;
    virtual void renderChanged(const RenderInstanceRecord& record) = 0;
};

// A sink that holds the changes until they are taken, keeping only the
// latest state of each instance: an instance changed several times between
// two takes yields one record, at the place of its first change, so that a
// parent announced before its children stays before them.
class RenderChangeBatch final : public RenderChangeSink {
public:
    void renderChanged(const RenderInstanceRecord& record) override;
    // The records since the previous take, in order of each instance's first change.
    std::vector<RenderInstanceRecord> take() { return records_.take(); }
    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }

private:
    LatestRecords<RenderInstanceRecord, std::uint32_t> records_;
};

// The record as one JSON object:
//   {"node":7,"removed":true}  or
//   {"node":7,"parent":0,"alias":"car","mesh":{"pack":"p.rpk","id":16} or null,
//    "position":[x,y,z],"orientation":[yaw,pitch,roll],"scale":[x,y,z],
//    "color":ARGB?,"camera":{...}?,"animation":{...}?}
// (the fields marked ? only when present).
void writeRenderRecord(JsonWriter& out, const RenderInstanceRecord& record);

// The record as one line of text, without the line end, for command-line
// listings:
//   render #7 removed
//   render #7 parent 0 alias "car" mesh p.rpk:0x0010 pos 1 2 3 ypr 0 0 0 scale 1 1 1 [color 0xFFFF0000]
//     [camera priority 1 halfAov 0.6 near 0.1 far 1000 ...] [animation p.rpk:0x0002 ...]
std::string renderRecordLine(const RenderInstanceRecord& record);

}  // namespace velk::script::render
