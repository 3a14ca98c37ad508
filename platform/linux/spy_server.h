// VORLIX_SPY=PATH: the door offers its local screen on a Unix socket at PATH (mode 0600, only
// the door's own user may connect). Viewers attach and leave at any time; each gets the screen
// as changed cells and sends keys that arrive as local keys, or a hang-up that ends the session
// as SIGHUP does. The door never waits for a viewer: a viewer that falls behind gets fewer,
// larger updates, and one that takes nothing for a while or sends anything but key and hang-up
// messages is disconnected.
#pragma once

#include <string>

namespace spy_server {

void StartFromEnvironment();

// Opens the socket at `path`; an empty string, or why not (the door then runs without it).
std::string Start(const std::string& path);
// The teardown: closes every viewer and the socket, removes the socket file and leaves the idle
// loop, so the module is as before Start (which may run again).
void Stop();

}  // namespace spy_server
