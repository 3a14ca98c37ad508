// serve's event loop: the telnet listener, the web server (its page and the WebSocket callers
// on one port), each web caller's bridge to its door, and the signals, all served by one
// libwebsockets loop until SIGINT or SIGTERM.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tools/host/serve_nodes.h"

struct WebSettings {
  int listener = -1;             // listening already
  std::string page;              // the page's HTML, title filled in
  std::filesystem::path assets;  // the page's script and style files
  int perAddress = 2;            // WebSocket callers at once from one address
};

struct TelnetSettings {
  int listener = -1;  // listening already
  std::string charset;
};

// Serves until asked to stop, then hangs up every door; returns serve's exit code.
int RunServeLoop(NodeTable& nodes, const TelnetSettings& telnet,
                 const std::optional<WebSettings>& web);
