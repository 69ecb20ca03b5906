/*
 * Keeps the decoded environment picture behind a shared pointer, with a serial that rises on each
 * successful load. set flags a change whatever its outcome, and takeChange reports that flag once.
 */
#include "engine/ui/scene_environment.h"

#include "engine/ui/osd_images.h"

namespace velk::ui {

Result<void> SceneEnvironment::set(const std::optional<EnvironmentMap>& map) {
    changed_ = true;
    if (!map || !map->bytes) {
        bytes_.reset();
        return {};
    }
    Result<DisplayImage> shown = imageForDisplay(map->path, *map->bytes);
    if (!shown) {
        bytes_.reset();
        return fail("Environment map " + map->path + ": " + shown.error().message());
    }
    bytes_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(shown->bytes));
    // The serial rises only here, so a clear or a failed decode reports null without using up a
    // serial.
    ++serial_;
    return {};
}

std::optional<std::optional<std::uint32_t>> SceneEnvironment::takeChange() {
    if (!changed_) return std::nullopt;
    changed_ = false;
    return bytes_ ? std::optional<std::uint32_t>(serial_) : std::nullopt;
}

Result<std::shared_ptr<const std::vector<std::uint8_t>>> SceneEnvironment::bytes() const {
    if (!bytes_) return fail("No environment map");
    return bytes_;
}

}  // namespace velk::ui
