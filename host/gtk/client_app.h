// The desktop client: the game window over the web view, answered by the
// provider through the "velk" scheme.
#pragma once

#include "host/core/game_provider.h"

namespace velk::host {

// Runs the GTK application until its last window closes; returns the exit status.
int runClientApp(int& argc, char**& argv, const GameProvider& provider);

}  // namespace velk::host
