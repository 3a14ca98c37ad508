// Bringing up the simulated PC for a run of the door, from the environment:
// VORLIX_ROWS (screen rows), VORLIX_CONSOLE (the sysop's terminal view), VORLIX_COM<n> (lines),
// VORLIX_CHARSET, VORLIX_SCREEN_DUMP, signals. Everything it starts is undone at Halt.
#pragma once

namespace platform {

void Start(int argc, char** argv);

}  // namespace platform
