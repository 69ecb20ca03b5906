// The desktop client: settles the game folder (asking the user when it must),
// then shows the splash while the game window loads behind it and hands over
// to the game window; both pages come from the provider through the "velk"
// scheme.
#pragma once

#include "host/core/embedded_files.h"
#include "host/core/platform.h"
#include "host/core/video_conversion.h"

namespace velk::host {

struct ClientServices {
    const Environment& environment;
    const EmbeddedFileSet& frontEnd;
    VideoConverter& videoConverter;
};

// Runs the GTK application until its last window closes or the engine asks
// to exit; returns the exit status.
int runClientApp(int& argc, char**& argv, const ClientServices& services);

}  // namespace velk::host
