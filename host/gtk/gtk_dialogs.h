// The start-up dialogs as GTK shows them: a warning with OK and Cancel
// captioned "VELK Standalone", and the desktop's own folder chooser.
#pragma once

#include "host/core/game_folder.h"

namespace velk::host {

class GtkGameFolderDialogs final : public GameFolderDialogs {
public:
    bool confirm(std::string_view text) override;
    std::optional<std::filesystem::path> pickFolder() override;
};

}  // namespace velk::host
