// vorlix-launch's command line: each option checked where it stands, one refusal text per
// mistake, and the BBS description's path (the option, else $VORLIX_BBS, else the one in /etc).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/launch/description.h"
#include "tools/launch/dropfile.h"
#include "tools/launch/hosts.h"

struct LaunchOptions {
  std::string description;  // the BBS description's path
  std::optional<DropFormat> format;
  std::optional<HostName> host;
  int node = 0;
  int rows = 0;
  std::string line;
  int conference = 0;
  std::string params = "LIST";
  std::string charset;
  std::optional<std::vector<HandoffMode>> handoff;  // in place of the description's
  std::string log;                                  // empty: the description's, else syslog
  bool check = false;
  std::optional<int> level;
  std::string dropFile;
};

// A whole number from low to high, or nothing.
std::optional<int> NumberIn(const char* text, int low, int high);

// "stdio", "fd:N", "telnet:N", "tty:/PATH" or "tcp:HOST:PORT".
bool ValidLine(const std::string& line);

// The options, or the exit code when the run stops here (--help, --version, a mistake).
struct ParsedOptions {
  LaunchOptions options;
  std::optional<int> stop;
};
ParsedOptions ParseLaunchOptions(int argc, char** argv);
