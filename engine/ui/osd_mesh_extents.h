// The X and Y extent of OSD meshes (decal buttons are as large as their
// decal's mesh). A mesh is named by a pack and a resource id; its SCX file
// is found by the entry's "sourcefile" and read once through the game's file
// requests, so its extent is unknown until the file arrives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/formats/scx_reader.h"
#include "engine/script/natives/native_environment.h"

namespace velk::ui {

// The width and height of the model's vertices in its own units, none
// without vertices.
std::optional<std::array<double, 2>> meshExtent(const ScxModel& model);

class OsdMeshExtents {
public:
    // The environment's resources and reads outlive this object.
    explicit OsdMeshExtents(script::NativeEnvironment& environment);
    OsdMeshExtents(const OsdMeshExtents&) = delete;
    OsdMeshExtents& operator=(const OsdMeshExtents&) = delete;

    // Told when a load ends: with none when it succeeded, else its message.
    void onSettled(std::function<void(std::optional<std::string> failure)> settled) { settled_ = std::move(settled); }
    // The extent, none while the file loads or when it could not be read;
    // the first ask starts the load.
    std::optional<std::array<double, 2>> extentFor(const std::string& pack, std::uint32_t id);
    // Forgets every extent; loads under way are dropped.
    void dispose();

private:
    struct Entry {
        bool settled = false;
        std::optional<std::array<double, 2>> extent;
    };
    using Key = std::pair<std::string, std::uint32_t>;
    void follow(const Key& key, int packReadsLeft);
    void settle(const Key& key, Result<std::array<double, 2>> extent);

    script::NativeEnvironment& environment_;
    std::map<Key, Entry> entries_;
    std::function<void(std::optional<std::string>)> settled_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velk::ui
