// The flagged files handed back to the host after a normal end: each name from FILEFLAG.<node>
// is looked up, case-insensitively, first in the `<list>.names` side files of the lists the
// caller could see (ALIAS<TAB>absolute path, one a line), then in those areas' files
// directories. The paths found are appended to a file and/or given to a command as arguments
// (never through a shell); names that match no file are returned for the log.
#pragma once

#include <string>
#include <vector>

#include "tools/launch/description.h"

struct FlaggedFiles {
  std::vector<std::string> paths;             // in flag order, each once
  std::vector<const AreaDescription*> areas;  // the area each path was found in
  std::vector<std::string> unmatched;         // names found nowhere
};
FlaggedFiles ResolveFlaggedNames(const std::vector<std::string>& names,
                                 const std::vector<const AreaDescription*>& areas);

// One path a line, appended in one write; empty string, or the error naming the file.
std::string AppendHandoffFile(const std::string& path, const std::vector<std::string>& paths);

// Runs `command args... paths...` with standard input and output on /dev/null and no other
// descriptor, and waits at most `timeoutSeconds`; empty string, or what went wrong.
std::string RunHandoffCommand(const std::string& command, const std::vector<std::string>& args,
                              const std::vector<std::string>& paths, int timeoutSeconds);
