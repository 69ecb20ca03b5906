// The 3D scene's environment map as the scripts set it
// (GfxEngine.setGlobalEnvmap): the picture the page shows in the scene's
// reflections. Each change gets a new serial; the batch carries the serial
// (or null when cleared) and the page asks the picture's bytes by it once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/ui/osd_scripts.h"

namespace velk::ui {

class SceneEnvironment {
public:
    // A new map (its image file decoded for display) or none. A file that
    // does not decode clears the map and answers the reason.
    Result<void> set(const std::optional<EnvironmentMap>& map);

    // The change since the previous take: the serial of the new map, or
    // null when it was cleared; nothing when it did not change.
    std::optional<std::optional<std::uint32_t>> takeChange();

    // The shown picture's bytes (PNG, or the JPEG for a PTX texture), or
    // "No environment map" without one.
    Result<std::shared_ptr<const std::vector<std::uint8_t>>> bytes() const;

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    std::uint32_t serial_ = 0;
    bool changed_ = false;
};

}  // namespace velk::ui
