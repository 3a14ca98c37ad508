// The demo BBS: a small but realistic host setup written into a directory, so a newcomer can
// run the door on it at once. Drive C: is the directory itself (VORLIX_DRIVE_C); the BBS is
// C:\BBS, the door's working directory (with VORLIX.CFG) C:\DOOR.
#pragma once

#include <optional>
#include <string>

// Where the demo BBS lives unless told: $XDG_DATA_HOME/vorlix/demo, else
// ~/.local/share/vorlix/demo; "" when neither variable is set.
std::string DefaultDemoDir();
// The end of the command line of a command that takes the demo BBS's directory as `option`
// ("--dir DIR"): no argument left over, and `named` or else the default directory; nothing,
// after the refusal on stderr.
std::optional<std::string> DemoDirFromOptions(const char* command, const char* option,
                                              const std::string& named, int argc, char** argv);
// Writes the whole BBS for node 1 into `dir`, with file lists dated back from today.
// `localMode` selects a sysop at the keyboard (the demo) or a remote caller on COM1 (serve).
void WriteDemoBbs(const std::string& dir, bool localMode = true);
// Writes TQDOOR.<node> for a caller (remote on COM1 unless local).
void WriteDemoDropFile(const std::string& dir, int node, bool localMode,
                       const std::string& userName);
// Writes CONFIG.<node> and CONFDATA.<node> for every conference, so the node can serve a caller.
void WriteDemoNode(const std::string& dir, int node);
