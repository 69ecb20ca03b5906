// Finding the picture of an image named by pack and resource id: the entry's
// "sourcefile" names the image file; otherwise its "texture" key ("0x" and
// hex digits) names another entry of the same pack to look at, at most
// kImageChainSteps steps and never the same entry twice. Used by the OSD's
// images and by the main menu preview.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/result.h"
#include "engine/data/resource_store.h"

namespace velk::ui {

inline constexpr int kImageChainSteps = 8;

// The image file's game path; a pending error while a pack still has to be
// read (read it and ask again); "OSD resource {pack}:{id} has no sourcefile"
// (with the store's reason after ": " when the entry is not there) otherwise.
Result<std::string> imageSourceFile(ResourceStore& resources, std::string_view pack, std::uint32_t id);

}  // namespace velk::ui
